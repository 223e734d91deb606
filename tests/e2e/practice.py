#!/usr/bin/env python3
"""Practice with real X input: every run written to Runs.csv with why it ended,
the failure mark over the course, and the statistics window.

Writes new-series stage 1's picture as a custom course with a 5 s limit (the
three limit pixels in the start colour), so a time-out takes seconds, and opens
it with Ctrl+O through the chooser. One run goes into a wall: after its burst
the place is marked on the course until the next press. One run holds still on
the start until the time runs out. One run follows the path to the goal. Then
Runs.csv holds exactly three lines after its header, wall, timeout and clear,
the clear's seconds matching the best time stored in HighScore, and Ctrl+T
opens the 成績 window.
"""
from harness import (answer_clear_messages, check, choose_first_file, clock_shows_digits, find_course, follow,
                     game, hold_on_start, legend, read_bmp, read_ini, route, run_scenario, shot_path, wait_until,
                     write_bmp, x_server)
import csv
import io
import os

STATISTICS_CAPTION = "^成績 - Zorvak$"
# The box around where a run ended in which the mark (ring and word) is looked for.
MARK_BOX = 60


def differing(screen, origin, pic, centre):
    """Pixels of the course around centre that differ from the picture."""
    x0, y0 = max(0, centre[0] - MARK_BOX // 2), max(0, centre[1] - MARK_BOX // 2)
    w, h = min(MARK_BOX, 480 - x0), min(MARK_BOX, 360 - y0)
    shown = screen.grab((origin[0] + x0, origin[1] + y0, w, h))
    return sum(1 for y in range(h) for x in range(w) if shown[y][x] != pic[y0 + y][x0 + x])


def main(args, folder):
    pic = read_bmp(args.course)
    start, goal, path = legend(pic)
    for x in range(3):
        pic[0][x] = start  # the limit: 5 s
    custom = os.path.join(folder, "practice.bmp")
    write_bmp(custom, pic)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    log = os.path.join(folder, "Runs.csv")
    course_box = None

    with x_server() as screen, game(screen, folder) as vexil:
        win = choose_first_file(screen, "practice.bmp$")
        origin = find_course(screen, pic, win)
        course_box = (origin[0], origin[1], 480, 360)

        # 1. Into the wall.
        x0, y0 = points[0]
        wall = next((x, y0) for x in range(x0, 480) if pic[y0][x] not in (start, goal, path))
        hold_on_start(screen, origin, points[0])
        screen.xdo("mousemove", origin[0] + wall[0] + 3, origin[1] + wall[1])
        wait_until(lambda: not clock_shows_digits(screen, origin), 15, 0.05, "the failure at the wall")
        screen.xdo("mouseup", 1)
        screen.wait_still(course_box)
        marked = wait_until(lambda: differing(screen, origin, pic, wall), 10, 0.1, "the failure mark")
        screen.shot(shot_path(args, "failure-mark.png"))
        elsewhere = differing(screen, origin, pic, (points[len(points) // 2][0], points[len(points) // 2][1]))
        print("failure mark:", marked, "pixels around the wall,", elsewhere, "elsewhere on the way")
        check(marked > 40, "the failure mark shows where the run touched the wall")

        # 2. The time runs out (the next press takes the mark away).
        hold_on_start(screen, origin, points[0])
        check(differing(screen, origin, pic, wall) == 0, "the mark goes at the next press")
        wait_until(lambda: not clock_shows_digits(screen, origin), 15, 0.1, "the time-out")
        screen.xdo("mouseup", 1)
        screen.wait_still(course_box)

        # 3. The goal.
        hold_on_start(screen, origin, points[0])
        follow(screen, origin, points)
        answer_clear_messages(screen, win)
        best = read_ini(ini).get(("HighScore", custom))

        text = open(log, "rb").read().decode("utf-8")
        print(text, end="")
        rows = list(csv.reader(io.StringIO(text, newline="")))
        check(rows[0] == ["when", "stage", "outcome", "seconds", "x", "y"], f"header {rows[0]}")
        runs = rows[1:]
        check([r[2] for r in runs] == ["wall", "timeout", "clear"], f"outcomes {[r[2] for r in runs]}")
        check(all(r[1] == custom for r in runs), "every line names the course by its full path")
        check(abs(float(runs[2][3]) - int(best) / 100) <= 0.01, f"clear {runs[2][3]} s, HighScore {best}")
        check(5.0 <= float(runs[1][3]) < 6.0, f"the time-out came at {runs[1][3]} s")
        check(abs(int(runs[0][4]) - wall[0]) <= 4 and abs(int(runs[0][5]) - wall[1]) <= 1,
              f"the wall run ended at {runs[0][4:]} near {wall}")

        # 4. The statistics window.
        screen.focus(win)
        screen.xdo("key", "ctrl+t")
        stats = screen.wait_window(STATISTICS_CAPTION)
        screen.wait_still(screen.geometry(stats))
        screen.shot(shot_path(args, "statistics.png"))
        check(vexil.alive(), "the game is still running")
        print("three runs logged; the statistics window opened")


if __name__ == "__main__":
    run_scenario(main)
