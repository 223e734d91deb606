#!/usr/bin/env python3
"""Ending the game from outside always ends it, whatever box or dialog is up.

For each case the game starts afresh, something is put on screen, and the game
gets SIGTERM (as when the session ends). It must close what is up, end with
status 0 within a few seconds and leave no window behind; a settings change
that waited for the settings file's lock (held by another process at the time
of the signal) still reaches the file once the lock is free.

- a message at start-up: a Vexil.ini the game cannot use (a folder);
- the quit question (Ctrl+Q), and the one the window's close box asks;
- the about box (Ctrl+A), the course chooser (Ctrl+O), the statistics window
  (Ctrl+T), the help (F1), a menu held open (Alt+F);
- a clear's first message, while another process holds the settings file's
  lock: the failure mark's switch (Ctrl+F, just before the run), the best
  time, the unlock and the best run all wait for it, and are on disk once it
  is let go;
- the box the game shows after its window has gone, when a setting it could
  not store because another process kept the lock (the game's own 終了).
"""
from harness import (GAME_CAPTION, check, find_course, follow, game, hold_on_start, load_stage, read_bmp, read_ini,
                     route, run_scenario, wait_until, x_server)
from held_lock import hold_lock
import ctypes
import ctypes.util
import os
import shutil
import signal


def unusable_settings(folder):
    os.makedirs(os.path.join(folder, "Vexil.ini"))


def key(name):
    return lambda screen, args: screen.xdo("key", name)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def close_box(screen, args):
    """The window's close box, as a window manager passes it on (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(ClientMessage)]
    for f in (x11.XFlush, x11.XCloseDisplay):
        f.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(screen.display.encode())
    check(dpy, f"no connection to {screen.display}")
    window = int(screen.windows(GAME_CAPTION)[0])
    event = ClientMessage(type=33, send_event=1, display=dpy, window=window,  # ClientMessage
                          message_type=x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0), format=32)
    event.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def clear_message(screen, args):
    """The failure mark switched off (Ctrl+F) and new-series stage 1 cleared
    with real input, up to the clear's first message."""
    pic = read_bmp(args.course)
    points = route(pic)
    win = load_stage(screen, "shift+F1", "ステージ1$")
    screen.xdo("key", "ctrl+f")
    origin = find_course(screen, pic, win)
    hold_on_start(screen, origin, points[0])
    follow(screen, origin, points)
    screen.xdo("mouseup", 1)
    wait_until(lambda: screen.dialogs(win), 15, 0.05, "the clear's first message")


def quit_behind_held_lock(screen, args):
    """A setting changed while another program holds the lock (Ctrl+F), then
    終了 (Ctrl+Q, Yes): after its last wait the game says what it could not
    store, in a box of its own once its window has gone."""
    screen.xdo("key", "ctrl+f")
    screen.xdo("key", "ctrl+q")
    wait_until(lambda: len(screen.windows(".")) >= 2, 10, 0.05, "the quit question")
    screen.focus(screen.windows(".")[-1])
    screen.xdo("key", "y")  # はい(Y)
    wait_until(lambda: not screen.windows(GAME_CAPTION), 10, 0.05, "the window to go")
    wait_until(lambda: screen.windows("."), 15, 0.05, "the box about the lock")


CASES = [
    ("a message at start-up", unusable_settings, None),
    ("the quit question", None, key("ctrl+q")),
    ("the close box's question", None, close_box),
    ("the about box", None, key("ctrl+a")),
    ("the course chooser", None, key("ctrl+o")),
    ("the statistics window", None, key("ctrl+t")),
    ("the help", None, key("F1")),
    ("a menu held open", None, key("alt+f")),
    ("a clear's message", None, clear_message),
    ("the box after quitting", None, quit_behind_held_lock),
]


def main(args, folder):
    with x_server() as screen:
        for what, prepare, act in CASES:
            for name in os.listdir(folder):
                if name != "vexil":
                    path = os.path.join(folder, name)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
            ini = os.path.join(folder, "Vexil.ini")
            if prepare:
                prepare(folder)
            else:
                with open(ini, "wb") as f:
                    f.write(b"[Settei]\r\nSound=0\r\n")
            waiting = what in ("a clear's message", "the box after quitting")
            with game(screen, folder) as vexil:
                # Another program holds the lock: what the case writes waits for it.
                held = hold_lock(ini + ".lock") if waiting else None
                if act:
                    act(screen, args)
                if not waiting:
                    # (A start-up message shows once the title burst is over; a
                    # menu is no window of its own to look for.)
                    wait_until(lambda: len(screen.windows(".")) >= 2 or what == "a menu held open", 10, 0.05,
                               f"{what} on screen")
                shown = screen.shown_names()
                vexil.proc.send_signal(signal.SIGTERM)
                if held is not None:
                    if what == "a clear's message":
                        wait_until(lambda: not screen.windows(GAME_CAPTION), 5, 0.05, "the window to go")
                        check(vexil.alive(), "the game ended before what waited was written")
                    os.unlink(ini + ".lock")
                    os.close(held)
                status = wait_until(lambda: vexil.proc.poll() is not None and [vexil.proc.poll()], 10, 0.05,
                                    f"the game to end with {what} up")[0]
                left = screen.shown_names()
                print(f"{what}: {shown} -> status {status}, left {left}")
                check(status == 0, f"{what}: the game ended with status {status}")
                check(not left, f"{what}: left on screen: {left}")
                if what == "a clear's message":
                    values = read_ini(ini)
                    replays = os.path.join(folder, "Replays")
                    runs = os.listdir(replays) if os.path.isdir(replays) else []
                    check(values.get(("Replay", "ShowFailure")) == "0", f"the mark's switch was lost: {values}")
                    check(values.get(("Settei", "NSCleared")) == "3A9F1C", f"the unlock was lost: {values}")
                    check(("HighScore", "ステージ1") in values, f"the best time was lost: {values}")
                    check(any(r.endswith(".vxr") for r in runs), f"the best run was lost: {runs}")


if __name__ == "__main__":
    run_scenario(main)
