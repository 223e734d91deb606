#!/usr/bin/env python3
"""Tessura and the game together, with real X input.

Makes a plain 480 x 360 picture without a course header, opens it in Tessura
through the chooser, picks the start, path and goal colours from it with the
mouse (three different buttons) and assigns them (start and path by their
captions, the goal by a click on its swatch), sets the limit to 45 seconds
with the scroll bar's arrow, saves, and checks the saved file: a 24-bit BMP
whose header decodes to the chosen colours and 45 s. Then the game opens the
saved course through its chooser (the caption names it) and shows it.
"""
from harness import (check, choose_first_file, find_course, game, move_to, read_bmp, run_scenario, shot_path,
                     tessura, wait_until, write_bmp, x_server)
import os
import struct

WALL, START, PATH, GOAL = (40, 40, 40), (0, 128, 255), (250, 200, 0), (0, 200, 0)


def picture_rows():
    rows = []
    for y in range(360):
        row = []
        for x in range(480):
            c = WALL
            if 160 <= y <= 200:
                c = START if 10 <= x < 60 else PATH if 60 <= x < 400 else GOAL if 400 <= x < 470 else WALL
            row.append(c)
        rows.append(row)
    return rows


def decode(pic):
    start, goal, path = pic[359][0], pic[359][479], pic[0][479]
    t = 0
    for x, weight in ((0, 9), (1, 3), (2, 1)):
        c = pic[0][x]
        t += 2 * weight if c == path else weight if c == goal else 0
    return start, goal, path, (t + 1) * 5


def main(args, folder):
    picture = os.path.join(folder, "picture.bmp")
    write_bmp(picture, picture_rows())
    pic = read_bmp(picture)
    with x_server() as screen:
        with tessura(screen, folder) as edit:
            choose_first_file(screen)
            ox, oy = find_course(screen, pic, edit.window)
            print("course area at", (ox, oy))

            def click(x, y, button=1):
                move_to(screen, ox + x, oy + y)
                screen.xdo("click", button)

            # Pick with different buttons, assign by clicking the labels above the
            # swatches, and the goal by clicking its swatch.
            label_x = 488 + 8 + 44
            click(30, 180, 1); click(label_x, 152 + 12)      # start
            click(200, 180, 3); click(label_x, 280 + 12)     # path
            click(430, 180, 2); click(label_x, 240 + 20)     # goal, on its swatch
            for _ in range(3):                               # 30 s -> 45 s
                click(488 + 8 + 89 - 6, 56 + 8)
            before = os.stat(picture).st_mtime_ns
            screen.xdo("key", "ctrl+s")
            wait_until(lambda: os.stat(picture).st_mtime_ns != before and decode(read_bmp(picture))[3] == 45,
                       10, 0.1, "the saved course")
            screen.shot(shot_path(args, "tessura.png"))
            saved = read_bmp(picture)
            bpp = struct.unpack_from("<H", open(picture, "rb").read(), 28)[0]
            start, goal, path, limit = decode(saved)
            print("saved:", bpp, "bits", start, goal, path, limit, "s")
            check(bpp == 24, f"{bpp} bits")
            check((start, goal, path, limit) == (START, GOAL, PATH, 45), (start, goal, path, limit))

        with game(screen, folder):
            win = choose_first_file(screen, "picture.bmp$")
            find_course(screen, read_bmp(picture), win)
            screen.shot(shot_path(args, "tessura-in-game.png"))
            print("the game opens the course and shows it")


if __name__ == "__main__":
    run_scenario(main)
