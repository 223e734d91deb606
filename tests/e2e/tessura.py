#!/usr/bin/env python3
"""End-to-end test of Tessura and the game together, with real X input.

Makes a plain 480 x 360 picture without a course header, opens it in Tessura
through the chooser, picks the start, path and goal colours from it with the
mouse and assigns them, sets the limit to 45 seconds with the scroll bar's
arrow, saves, and checks the saved file: a 24-bit BMP whose header decodes to
the chosen colours and 45 s. Then the game opens the saved course through its
chooser (the caption names it) and Form5 would show the same colours.

Usage: tessura.py <vexiledit binary> <vexil binary> [screenshot folder]
"""
import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
module_def = importlib.util.spec_from_file_location("play", os.path.join(HERE, "play.py"))
play = importlib.util.module_from_spec(module_def)
module_def.loader.exec_module(play)

WALL, START, PATH, GOAL = (40, 40, 40), (0, 128, 255), (250, 200, 0), (0, 200, 0)


def write_picture(path, cut=False):
    """The course picture; with `cut`, a wall column one pixel thick across the
    path at x = 200, so the goal cannot be reached."""
    rows = []
    for y in range(360):
        row = []
        for x in range(480):
            c = WALL
            if 160 <= y <= 200:
                c = START if 10 <= x < 60 else PATH if 60 <= x < 400 else GOAL if 400 <= x < 470 else WALL
                if cut and x == 200:
                    c = WALL
            row.append(c)
        rows.append(row)
    stride = 480 * 3
    body = b"".join(bytes(v for c in rows[359 - y] for v in (c[2], c[1], c[0])) for y in range(360))
    header = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 480, 360, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    assert len(body) == stride * 360
    open(path, "wb").write(header + info + body)


def decode(pic):
    start, goal, path = pic[359][0], pic[359][479], pic[0][479]
    t = 0
    for x, weight in ((0, 9), (1, 3), (2, 1)):
        c = pic[0][x]
        t += 2 * weight if c == path else weight if c == goal else 0
    return start, goal, path, (t + 1) * 5


def main():
    vexiledit, vexil = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix="zorvak-tessura-")
    folder = os.path.join(work, "programs")
    os.makedirs(folder)
    shutil.copy2(vexiledit, folder)
    shutil.copy2(vexil, folder)
    picture = os.path.join(folder, "picture.bmp")
    write_picture(picture)
    pic = play.read_bmp(picture)
    xvfb, display = play.start_xvfb()
    screen = play.Screen(display)
    procs = []
    try:
        p, win = play.start_program(screen, folder, "vexiledit", "^Tessura for Zorvak v2.0$")
        procs.append(p)
        time.sleep(1.0)
        screen.xdo("windowfocus", win)
        play.choose_first_file(screen)
        ox, oy = play.find_course(screen, pic, win)
        print("course area at", (ox, oy))

        def click(x, y, button=1):
            screen.xdo("mousemove", ox + x, oy + y)
            time.sleep(0.15)
            screen.xdo("click", button)
            time.sleep(0.25)

        # Pick with different buttons, assign by clicking the labels above the swatches.
        label_x = 488 + 8 + 44
        click(30, 180, 1); click(label_x, 152 + 12)      # start
        click(200, 180, 3); click(label_x, 280 + 12)     # path
        click(430, 180, 2); click(label_x, 216 + 12)     # goal
        for _ in range(3):                               # 30 s -> 45 s
            click(488 + 8 + 89 - 6, 56 + 8)
        screen.xdo("key", "ctrl+s")
        time.sleep(1.0)
        if shots:
            screen.shot(os.path.join(shots, "tessura.png"))
        saved = play.read_bmp(picture)
        data = open(picture, "rb").read()
        bpp = struct.unpack_from("<H", data, 28)[0]
        start, goal, path, limit = decode(saved)
        print("saved:", bpp, "bits", start, goal, path, limit, "s")
        assert bpp == 24
        assert (start, goal, path, limit) == (START, GOAL, PATH, 45), (start, goal, path, limit)
        p.terminate()
        p.wait(10)

        g, gw = play.start_game(screen, folder)
        procs.append(g)
        play.choose_first_file(screen, "picture.bmp$")
        time.sleep(0.5)
        if shots:
            screen.shot(os.path.join(shots, "tessura-in-game.png"))
        print("the game opens the course")
        g.terminate()
        g.wait(10)
        print("1 passed, 0 failed")
    finally:
        for pr in procs:
            if pr.poll() is None:
                pr.kill()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
