#!/usr/bin/env python3
"""A custom course through the file chooser, played to the goal with real X
input: its best time is stored under its full path.

Copies the course picture into the game's folder, opens it with Ctrl+O and a
double click on the chooser's first file (the caption then names the file),
plays it to the goal and answers the clear dialogs.
"""
from harness import (answer_clear_messages, check, choose_first_file, find_course, follow, game,
                     hold_on_start, read_bmp, read_ini, route, run_scenario, x_server)
import os
import shutil


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    custom = os.path.join(folder, "mycourse.bmp")
    shutil.copy2(args.course, custom)
    with x_server() as screen, game(screen, folder):
        win = choose_first_file(screen, "mycourse.bmp$")
        origin = find_course(screen, pic, win)
        hold_on_start(screen, origin, points[0])
        follow(screen, origin, points)
        answer_clear_messages(screen, win)
        best = read_ini(ini).get(("HighScore", custom))
        print("custom course best time:", best)
        check(0 < int(best) < 3000, f"custom best time {best!r}")


if __name__ == "__main__":
    run_scenario(main)
