#!/usr/bin/env python3
"""F2 held is one colour check, with real X input and the key's auto-repeat on
(as X servers start): held for 4 s, the check opens once and stays until F2 is
let go.

Then the same during a run whose button is let go behind the check: the run
ends when the check closes (the clock empties), and only then.
"""
from harness import (check, clock_shows_digits, find_course, fresh_game, hold_on_start, load_stage, read_bmp,
                     route, run_scenario, shot_path, wait_until)
import ctypes
import ctypes.util
import time

COLOUR_CHECK_CAPTION = "^色の確認$"
HELD_SECONDS = 4.0


class KeyboardControl(ctypes.Structure):
    _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
                ("bell_pitch", ctypes.c_uint), ("bell_duration", ctypes.c_uint), ("led_mask", ctypes.c_ulong),
                ("global_auto_repeat", ctypes.c_int), ("auto_repeats", ctypes.c_char * 32)]


def auto_repeat_on(display):
    """Turns the server's key auto-repeat on (xset r on) and says whether it is."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for f in (x11.XAutoRepeatOn, x11.XFlush, x11.XCloseDisplay):
        f.argtypes = [ctypes.c_void_p]
    x11.XGetKeyboardControl.argtypes = [ctypes.c_void_p, ctypes.POINTER(KeyboardControl)]
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, f"no connection to {display}")
    x11.XAutoRepeatOn(dpy)
    x11.XFlush(dpy)
    state = KeyboardControl()
    x11.XGetKeyboardControl(dpy, ctypes.byref(state))
    x11.XCloseDisplay(dpy)
    return state.global_auto_repeat == 1


def hold_f2(screen, args, shot, during=None):
    """Holds F2 for HELD_SECONDS, watching the colour check's windows, then lets
    go. Returns the windows seen and how often the check was seen closed after
    it had opened."""
    seen, closings, shown = [], 0, False
    screen.xdo("keydown", "F2")
    first = wait_until(lambda: screen.windows(COLOUR_CHECK_CAPTION), 10, 0.02, "the colour check")
    seen += [w for w in first if w not in seen]
    shown = True
    if during:
        during()
    end = time.monotonic() + HELD_SECONDS  # the time the key is held is what is tested
    while time.monotonic() < end:
        now = screen.windows(COLOUR_CHECK_CAPTION)
        seen += [w for w in now if w not in seen]
        if shown and not now:
            closings += 1
        shown = bool(now)
    screen.shot(shot_path(args, shot))
    still_open = bool(screen.windows(COLOUR_CHECK_CAPTION))
    screen.xdo("keyup", "F2")
    screen.wait_gone(COLOUR_CHECK_CAPTION)
    return seen, closings, still_open


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    with fresh_game(args, folder) as (screen, vexil):
        check(auto_repeat_on(screen.display), "the X server repeats held keys")
        win = load_stage(screen, "shift+F1", "ステージ1$")
        origin = find_course(screen, pic, win)

        seen, closings, still_open = hold_f2(screen, args, "e2e-held-f2.png")
        check(len(seen) == 1 and closings == 0 and still_open,
              f"one colour check for a held F2: {len(seen)} opened, closed {closings} times while held")
        print(f"F2 held {HELD_SECONDS:g} s with auto-repeat on: one colour check, open until F2 was let go")

        # A run whose button is let go behind the check: it goes on until the
        # check closes, then ends.
        hold_on_start(screen, origin, points[0])
        seen, closings, still_open = hold_f2(screen, args, "e2e-held-f2-run.png",
                                             during=lambda: screen.xdo("mouseup", 1))
        check(len(seen) == 1 and closings == 0 and still_open,
              f"one colour check during the run: {len(seen)} opened, closed {closings} times while held")
        wait_until(lambda: not clock_shows_digits(screen, origin), 10, 0.05, "the run to end as the check closed")
        check(vexil.alive() and not screen.dialogs(win), f"nothing else opened: {screen.shown_names()}")
        print("a button let go behind the held colour check ends the run when it closes")


if __name__ == "__main__":
    run_scenario(main)
