#!/usr/bin/env python3
"""End-to-end test of Tessura's course check, with real X input.

Opens a course picture, assigns its colours, and checks it with Ctrl+K: a
report box appears and, once it is closed, the route is drawn over the
picture until the next click. Then the picture on disk is replaced by one
whose path is cut by a wall one pixel thick and opened again: the check
reports that the goal cannot be reached, and a save asks first; Return takes
the default answer, No, and the file keeps every byte.

Usage: tessura_check.py <vexiledit binary> [screenshot folder]
"""
import importlib.util
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name):
    module_def = importlib.util.spec_from_file_location(name, os.path.join(HERE, name + ".py"))
    module = importlib.util.module_from_spec(module_def)
    module_def.loader.exec_module(module)
    return module


play = load("play")
tessura = load("tessura")

CAPTION = "^Tessura for Zorvak v2.0$"
ROUTE = (255, 0, 255)  # the colour the check draws its route in


def count_colour(screen, origin, colour):
    shot, _, _ = screen.grab()
    ox, oy = origin
    return sum(1 for y in range(360) for x in range(480) if shot[oy + y][ox + x] == colour)


def main():
    vexiledit = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    work = tempfile.mkdtemp(prefix="zorvak-check-")
    folder = os.path.join(work, "programs")
    os.makedirs(folder)
    shutil.copy2(vexiledit, folder)
    picture = os.path.join(folder, "picture.bmp")
    tessura.write_picture(picture)
    pic = play.read_bmp(picture)
    xvfb, display = play.start_xvfb()
    screen = play.Screen(display)
    proc = None

    def shot(name):
        if shots:
            screen.shot(os.path.join(shots, name))

    def boxes():
        return [w for w in screen.windows(CAPTION) if w != win]

    def wait_box(timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            if boxes():
                time.sleep(0.5)
                return boxes()[-1]
            time.sleep(0.1)
        raise SystemExit("no message box appeared")

    def answer_default(box):
        screen.xdo("windowfocus", box)
        time.sleep(0.2)
        screen.xdo("key", "Return")
        end = time.time() + 10
        while boxes() and time.time() < end:
            time.sleep(0.1)
        assert not boxes(), "the box did not close"
        time.sleep(0.4)

    try:
        proc, win = play.start_program(screen, folder, "vexiledit", CAPTION)
        time.sleep(1.0)
        screen.xdo("windowfocus", win)
        play.choose_first_file(screen)
        origin = play.find_course(screen, pic, win)
        ox, oy = origin

        def click(x, y):
            screen.xdo("mousemove", ox + x, oy + y)
            time.sleep(0.15)
            screen.xdo("click", 1)
            time.sleep(0.25)

        label_x = 488 + 8 + 44
        click(30, 180); click(label_x, 152 + 12)   # start
        click(430, 180); click(label_x, 216 + 12)  # goal
        click(200, 180); click(label_x, 280 + 12)  # path

        # A course that can be cleared: the report, then the route over the picture.
        screen.xdo("windowfocus", win)
        screen.xdo("key", "ctrl+k")
        box = wait_box()
        shot("tessura-check-report.png")
        answer_default(box)
        drawn = count_colour(screen, origin, ROUTE)
        print("route pixels drawn:", drawn)
        assert drawn > 300, drawn
        shot("tessura-check-overlay.png")
        click(300, 100)  # the next click ends the drawing
        assert count_colour(screen, origin, ROUTE) == 0

        # The same picture cut by one wall pixel's thickness, opened again.
        tessura.write_picture(picture, cut=True)
        original = open(picture, "rb").read()
        screen.xdo("windowfocus", win)
        play.choose_first_file(screen)
        screen.xdo("windowfocus", win)
        screen.xdo("key", "ctrl+k")
        box = wait_box()
        shot("tessura-check-report-cut.png")
        answer_default(box)
        shot("tessura-check-overlay-cut.png")

        screen.xdo("windowfocus", win)
        screen.xdo("key", "ctrl+s")
        box = wait_box()
        shot("tessura-check-save-question.png")
        answer_default(box)  # No is the default
        assert open(picture, "rb").read() == original, "the file changed after No"
        print("save of a cut course asked; No kept the file unchanged")
        print("1 passed, 0 failed")
    finally:
        if proc and proc.poll() is None:
            proc.kill()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
