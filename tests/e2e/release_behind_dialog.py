#!/usr/bin/env python3
"""A button let go while the colour check shows ends the run, with real X input.

Twice on new-series stage 1: press on the start area, hold F2 (the colour
check opens), let go of the mouse button while it shows, let go of F2. Once
during the countdown: "Go!" never comes. Once after "Go!": the clock empties.
Each time the pointer then follows the route into the goal with no button
held, and no clear message comes and no best time is stored.
"""
from harness import (check, clock_shows_digits, find_course, follow, fresh_game, go_shown, hold_on_start,
                     load_stage, move_to, read_bmp, read_ini, route, run_scenario, shot_path, wait_until)
import os
import time

COLOUR_CHECK_CAPTION = "^色の確認$"


def release_behind_colour_check(screen, args, shot):
    # No --clearmodifiers anywhere here: it would let go of the held button.
    screen.xdo("keydown", "F2")
    screen.wait_window(COLOUR_CHECK_CAPTION, timeout=10)
    screen.xdo("mouseup", 1)
    time.sleep(0.3)  # the player keeps F2 held a moment after letting go of the button
    screen.shot(shot_path(args, shot))
    screen.xdo("keyup", "F2")
    screen.wait_gone(COLOUR_CHECK_CAPTION)


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    with fresh_game(args, folder) as (screen, vexil):
        win = load_stage(screen, "shift+F1", "ステージ1$")
        origin = find_course(screen, pic, win)

        # --- during the countdown ---------------------------------------------
        move_to(screen, origin[0] + points[0][0], origin[1] + points[0][1])
        screen.xdo("mousedown", 1)
        pressed = time.monotonic()
        time.sleep(0.3)  # held on the start a moment, as a player does
        check(not go_shown(screen, origin), "still counting down")
        release_behind_colour_check(screen, args, "e2e-release-countdown.png")
        # A live run would show "Go!" from 3 s after the press (normal speed) for
        # about a second; the failure burst is long over by then.
        while time.monotonic() < pressed + 3.15:
            time.sleep(0.05)
        while time.monotonic() < pressed + 3.95:
            check(not go_shown(screen, origin), "\"Go!\" came although the button was let go")
            time.sleep(0.05)
        follow(screen, origin, points)
        # The failure burst is over once the course stands still; a clear's
        # message would be up by then.
        screen.wait_still((origin[0], origin[1], 480, 360))
        check(not screen.dialogs(win), f"no clear message: {screen.shown_names()}")
        print("a release behind the colour check during the countdown ends the run")

        # --- after "Go!" -----------------------------------------------------------
        hold_on_start(screen, origin, points[0])
        follow(screen, origin, points[:len(points) // 4])
        check(clock_shows_digits(screen, origin), "the run is under way")
        release_behind_colour_check(screen, args, "e2e-release-after-go.png")
        wait_until(lambda: not clock_shows_digits(screen, origin), 10, 0.05, "the clock to empty")
        follow(screen, origin, points[len(points) // 4:])
        screen.wait_still((origin[0], origin[1], 480, 360))
        check(not screen.dialogs(win), f"no clear message: {screen.shown_names()}")
        check(("HighScore", "ステージ1") not in read_ini(ini), "no best time stored")
        check(vexil.alive(), "the game is still running")
        print("a release behind the colour check after \"Go!\" ends the run")


if __name__ == "__main__":
    run_scenario(main)
