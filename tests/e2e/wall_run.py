#!/usr/bin/env python3
"""A run into a wall, with real X input: the player sees it fail and only the
run log is written.

Loads new-series stage 1, holds the button on the start through the countdown
and moves straight into the nearest wall. The failure must be seen: the burst
is drawn over the course and the clock is emptied. The settings file stays
byte for byte as it was; the only file added is the run log with the run's line.
"""
from harness import (check, clock_shows_digits, find_course, fresh_game, hold_on_start, legend, load_stage,
                     read_bmp, route, run_scenario, shot_path, wait_until)
import os

# Of the 120 x 90 pixels sampled over the course, how many a burst changes at least.
BURST_PIXELS = 100


def differing_pixels(shown, pic):
    return sum(1 for y in range(0, 360, 4) for x in range(0, 480, 4) if shown[y][x] != pic[y][x])


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    log = os.path.join(folder, "Runs.csv")
    with fresh_game(args, folder) as (screen, vexil):
        win = load_stage(screen, "shift+F1", "ステージ1$")
        origin = find_course(screen, pic, win)
        before = open(ini, "rb").read() if os.path.exists(ini) else None
        files_before = sorted(os.listdir(folder))
        lines_before = open(log, encoding="utf-8").read().splitlines() if os.path.exists(log) else []
        start, goal, path = legend(pic)
        x0, y0 = points[0]
        wall = next((x, y0) for x in range(x0, 480) if pic[y0][x] not in (start, goal, path))
        hold_on_start(screen, origin, points[0])
        check(clock_shows_digits(screen, origin), "the clock shows the run's time")

        screen.xdo("mousemove", origin[0] + wall[0] + 3, origin[1] + wall[1])
        course_box = (origin[0], origin[1], 480, 360)
        burst = [0]

        def burst_seen():
            # Circles and lines over the course (nothing else changes it).
            changed = differing_pixels(screen.grab(course_box), pic)
            if changed > BURST_PIXELS and changed > burst[0]:
                screen.shot(shot_path(args, "e2e-failure.png"))
            burst[0] = max(burst[0], changed)
            return burst[0] > BURST_PIXELS

        # The burst lasts half a second and more: it is looked for until seen,
        # so a grab that came before the game had the move misses nothing.
        wait_until(burst_seen, 15, 0.0, "the failure burst over the course")
        wait_until(lambda: not clock_shows_digits(screen, origin), 15, 0.05, "the clock to empty after the wall")
        print("burst: at most", burst[0], "of", 120 * 90, "sampled pixels changed")
        check(burst[0] > BURST_PIXELS, "the failure burst was seen over the course")
        screen.xdo("mouseup", 1)
        check(vexil.alive() and screen.windows("ステージ1$"), "the game is still on stage 1")
        after = open(ini, "rb").read() if os.path.exists(ini) else None
        check(after == before, "a failed run changed the settings file")
        # The one file a failed run adds to is the run log (made with its header
        # when missing), with the run's line.
        check(set(os.listdir(folder)) <= set(files_before) | {"Runs.csv"},
              f"a failed run wrote another file: {sorted(set(os.listdir(folder)) - set(files_before))}")
        lines = open(log, encoding="utf-8").read().splitlines()
        added = lines[max(len(lines_before), 1):]
        check(lines[0] == "when,stage,outcome,seconds,x,y" and len(added) == 1
              and added[0].split(",")[1:3] == ["ステージ1", "wall"], f"the run log added {added}")
        print("the wall run failed where the player sees it and wrote nothing")


if __name__ == "__main__":
    run_scenario(main)
