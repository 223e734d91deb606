#!/usr/bin/env python3
"""Clearing a stage with real X input, and what it leaves on disk.

Loads new-series stage 1 with Shift+F1, holds the button on the start area
through the countdown, follows a route computed from the course picture into
the goal and answers the clear dialogs. The settings file then holds the best
time under ステージ1 and the NSCleared code of stage 1; after a restart stage 2
loads (Shift+F2).
"""
from harness import (answer_clear_messages, check, find_course, follow, game, hold_on_start,
                     load_stage, read_bmp, read_ini, route, run_scenario, shot_path, x_server)
import os

NEW_STAGE1_CODE = "3A9F1C"


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    with x_server() as screen:
        with game(screen, folder):
            win = load_stage(screen, "shift+F1", "ステージ1$")
            origin = find_course(screen, pic, win)
            print("course at", origin, "route", len(points), "px")
            hold_on_start(screen, origin, points[0])
            follow(screen, origin, points)
            screen.shot(shot_path(args, "e2e-clear.png"))
            # The clear message, the stage-clear dialog, the new best time, the unlock messages and
            # the keyword, all answered.
            answer_clear_messages(screen, win)
            screen.shot(shot_path(args, "e2e-after.png"))
            values = read_ini(ini)
            best = values.get(("HighScore", "ステージ1"))
            code = values.get(("Settei", "NSCleared"))
            print("best time:", best, "NSCleared:", code)
            check(best is not None and 0 < int(best) < 3000, f"best time {best!r}")
            check(code == NEW_STAGE1_CODE, f"NSCleared {code!r}")

        with game(screen, folder):
            load_stage(screen, "shift+F2", "ステージ2$")
            print("stage 2 loads after a restart")


if __name__ == "__main__":
    run_scenario(main)
