#!/usr/bin/env python3
"""The pixel judged is the course pixel drawn under the pointer, with real X
input: on a desktop scaled 2x (QT_SCALE_FACTOR=2) and at zoom 2 (Ctrl+2)
without desktop scaling, each course pixel is a 2 x 2 block of screen pixels.

On new-series stage 1 the path of row 285 runs from x = 35 to 64, with walls
at 34 and 65. A run follows the route to that row; the pointer on the right
half of path pixel 64 holds (the clock goes on), the pointer on the right half
of wall pixel 34 fails (the clock empties).
"""
from harness import (ScenarioFailed, check, game, legend, load_stage, read_bmp, route, run_scenario, shot_path,
                     wait_until, x_server)

ROW, LAST_PATH, WALL_LEFT = 285, 64, 34


def find_course_scaled(screen, pic, window, scale, timeout=10.0):
    """Screen position of the course picture's top-left device pixel, its
    pixels drawn as scale x scale blocks."""
    wx, wy, _, _ = screen.geometry(window)
    samples = [(x, y) for y in range(8, 352, 23) for x in range(8, 472, 29)]

    def look():
        shot = screen.grab((wx, wy, 480 * scale + 12 * scale, 360 * scale + 80 * scale))
        for dy in range(0, 80 * scale):
            for dx in range(0, 12 * scale):
                if all(shot[dy + scale * y + scale - 1][dx + scale * x + scale - 1] == pic[y][x]
                       and shot[dy + scale * y][dx + scale * x] == pic[y][x] for x, y in samples):
                    return wx + dx, wy + dy
        return None

    return wait_until(look, timeout, 0.2, "the course picture on screen")


class Course:
    """The course on screen at `scale` screen pixels per course pixel."""

    def __init__(self, screen, origin, scale):
        self.screen, self.origin, self.scale = screen, origin, scale

    def right_half(self, x, y):
        """The last screen pixel of course pixel (x, y): on its right half."""
        s = self.scale
        return self.origin[0] + s * x + s - 1, self.origin[1] + s * y + s - 1

    def box(self, x, y, w, h):
        s = self.scale
        return self.origin[0] + s * x, self.origin[1] + s * y, s * w, s * h

    def clock(self):
        return self.screen.grab(self.box(489, 9, 127, 71))

    def clock_shows_digits(self):
        return any(r > 150 and g > 150 and b < 100 for row in self.clock() for r, g, b in row)

    def go_shown(self):
        return any(r > 200 and g < 80 and b < 80 for row in self.screen.grab(self.box(480, 96, 32, 80))
                   for r, g, b in row)

    def move(self, x, y):
        sx, sy = self.right_half(x, y)
        self.screen.xdo("mousemove", sx, sy)
        wait_until(lambda: self.screen.xdo("getmouselocation").startswith(f"x:{sx} y:{sy} "), 5, 0.02,
                   f"the pointer on course pixel {(x, y)}")


def judge_on_row(screen, args, course, points, what):
    # Press on the start and hold through the countdown.
    course.move(*points[0])
    screen.xdo("mousedown", 1)
    wait_until(course.go_shown, 20, 0.05, "the run to start (\"Go!\")")
    # Along the route to the row (one xdotool call: the moves come as a hand's would).
    chain = []
    to_row = next(i for i, p in enumerate(points) if p[1] == ROW)
    for x, y in points[:to_row + 1:2] + [points[to_row]]:
        chain += ["mousemove", *course.right_half(x, y), "sleep", "0.004"]
    screen.xdo(*chain)
    check(course.clock_shows_digits(), f"{what}: the run holds along the route")

    # The right half of the last path pixel: the run holds, its clock goes on.
    course.move(LAST_PATH, ROW)
    before = course.clock()

    def clock_moved_on():
        if not course.clock_shows_digits():
            raise ScenarioFailed(f"{what}: the run failed with the pointer on path pixel {LAST_PATH}")
        return course.clock() != before

    wait_until(clock_moved_on, 5, 0.05, "the clock to count on")
    screen.shot(shot_path(args, f"e2e-scaled-judge-{what}-holds.png"))
    print(f"{what}: the right half of path pixel {LAST_PATH} holds")

    # The right half of the wall pixel beside the path: the run fails.
    course.move(WALL_LEFT, ROW)
    wait_until(lambda: not course.clock_shows_digits(), 5, 0.02, f"{what}: the run to fail on the wall")
    screen.xdo("mouseup", 1)
    print(f"{what}: the right half of wall pixel {WALL_LEFT} fails")


def main(args, folder):
    pic = read_bmp(args.course)
    start, goal, path = legend(pic)
    row = pic[ROW]
    check(row[WALL_LEFT] not in (start, goal, path) and row[LAST_PATH + 1] not in (start, goal, path)
          and all(c == path for c in row[WALL_LEFT + 1:LAST_PATH + 1]), "the course's row 285 as described")
    points = route(pic)

    # A desktop scaled 2x: Qt's own scale, as a 4K screen at 200% gives.
    with x_server() as screen, game(screen, folder, env={"QT_SCALE_FACTOR": "2"}):
        win = load_stage(screen, "shift+F1", "ステージ1$")
        course = Course(screen, find_course_scaled(screen, pic, win, 2), 2)
        judge_on_row(screen, args, course, points, "scale-2")

    # Zoom 2 on a desktop that is not scaled.
    with x_server() as screen, game(screen, folder) as vexil:
        screen.xdo("key", "ctrl+2")
        wait_until(lambda: screen.geometry(vexil.window)[2] >= 2 * 618, 10, 0.1, "the window at zoom 2")
        win = load_stage(screen, "shift+F1", "ステージ1$")
        course = Course(screen, find_course_scaled(screen, pic, win, 2), 2)
        judge_on_row(screen, args, course, points, "zoom-2")


if __name__ == "__main__":
    run_scenario(main)
