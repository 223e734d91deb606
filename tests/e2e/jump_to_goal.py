#!/usr/bin/env python3
"""One jump from the start area onto the goal, with real X input: the run fails.

Loads new-series stage 1, holds the button on the start through the countdown,
then moves the pointer in a single jump onto the goal, across walls. The track
between the two positions is judged, so the run ends on the first wall it
crosses: the clock empties, no clear message comes and no best time is stored.
"""
from harness import (check, clock_shows_digits, find_course, fresh_game, hold_on_start, legend, load_stage,
                     read_bmp, read_ini, route, run_scenario, shot_path, wait_until)
import os


def crosses_wall(pic, a, b):
    """Whether the straight segment from a to b passes over a pixel that is none
    of the legend colours (sampled finely; enough to pick a fair test jump)."""
    safe = set(legend(pic))
    (x0, y0), (x1, y1) = a, b
    n = 4 * max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n)
        y = round(y0 + (y1 - y0) * i / n)
        if pic[y][x] not in safe:
            return True
    return False


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    start, goal, _ = legend(pic)
    ini = os.path.join(folder, "Vexil.ini")
    # A goal pixel the straight jump from the start reaches only across a wall.
    target = points[-1]
    check(pic[target[1]][target[0]] == goal, "the route ends on the goal")
    check(crosses_wall(pic, points[0], target), "the test jump crosses a wall")
    with fresh_game(args, folder) as (screen, vexil):
        win = load_stage(screen, "shift+F1", "ステージ1$")
        origin = find_course(screen, pic, win)
        hold_on_start(screen, origin, points[0])
        check(clock_shows_digits(screen, origin), "the clock shows the run's time")
        screen.xdo("mousemove", origin[0] + target[0], origin[1] + target[1])
        wait_until(lambda: not clock_shows_digits(screen, origin), 15, 0.05, "the clock to empty after the jump")
        screen.shot(shot_path(args, "e2e-jump-fails.png"))
        screen.xdo("mouseup", 1)
        # The failure burst is over once the course stands still; a clear's
        # message would be up by then.
        screen.wait_still((origin[0], origin[1], 480, 360))
        check(not screen.dialogs(win), f"no clear message: {screen.shown_names()}")
        check(("HighScore", "ステージ1") not in read_ini(ini), "no best time stored")
        check(vexil.alive(), "the game is still running")
        print("one jump from the start onto the goal fails the run")


if __name__ == "__main__":
    run_scenario(main)
