#!/usr/bin/env python3
"""Tessura's course check, with real X input.

Opens a course picture and checks it before any colour is assigned (the
report lists the missing colours), assigns its colours, and checks it with Ctrl+K: a
report box appears and, once it is closed, the route is drawn over the
picture until the next click. Then the picture on disk is replaced by one
whose path is cut by a wall one pixel thick and opened again: the check
reports that the goal cannot be reached, and a save asks first; Return takes
the default answer, No, and the file keeps every byte.
"""
from harness import (TESSURA_CAPTION, answer_dialog, check, choose_first_file, find_course, move_to, read_bmp,
                     run_scenario, shot_path, tessura, wait_until, write_bmp, x_server)
from tessura import WALL, picture_rows
import os

def cut_rows():
    """The same picture with a wall column one pixel thick across the path."""
    rows = picture_rows()
    for row in rows:
        row[200] = WALL
    return rows


def exact_origin(screen, pic, ox, oy):
    """The course's top-left pixel on screen, to the pixel: the first place
    where the picture's band edges and corners all match, from a found place
    that may lie a few pixels up or left of it."""
    shot = screen.grab((ox, oy, 480 + 16, 360 + 24))
    edges = [(x, y) for x in (0, 9, 10, 59, 60, 399, 400, 469, 470, 479) for y in (0, 159, 160, 180, 200, 201, 359)]
    for dy in range(24):
        for dx in range(16):
            if all(shot[dy + y][dx + x] == pic[y][x] for x, y in edges):
                return ox + dx, oy + dy
    raise AssertionError("the course is not where it was found")


def main(args, folder):
    picture = os.path.join(folder, "picture.bmp")
    write_bmp(picture, picture_rows())
    pic = read_bmp(picture)
    with x_server() as screen:
        with tessura(screen, folder) as edit:
            win = edit.window
            choose_first_file(screen)
            ox, oy = exact_origin(screen, pic, *find_course(screen, pic, win))

            def click(x, y):
                move_to(screen, ox + x, oy + y)
                screen.xdo("click", 1)

            def route_pixels():
                """Pixels of the course area that differ from the picture: the check's drawing."""
                area = screen.grab((ox, oy, 480, 360))
                return sum(a != p for shown, drawn in zip(area, pic) for a, p in zip(shown, drawn))

            def box_shown():
                return [w for w in screen.windows(TESSURA_CAPTION) if w != win]

            # Before any colour is assigned: the report lists what is missing.
            screen.focus(win)
            screen.xdo("key", "ctrl+k")
            wait_until(box_shown, 10, 0.1, "the report before any colour is assigned")
            screen.shot(shot_path(args, "tessura-check-report-faults.png"))
            answer_dialog(screen, win)

            label_x = 488 + 8 + 44
            click(30, 180); click(label_x, 152 + 12)   # start
            click(430, 180); click(label_x, 216 + 12)  # goal
            click(200, 180); click(label_x, 280 + 12)  # path
            wait_until(lambda: screen.grab((ox + 488 + 9, oy + 241, 1, 1))[0][0] != (0, 0, 0), 5, 0.1,
                       "the goal swatch to take the colour")

            # A course that can be cleared: the report, and the route drawn over the picture.
            screen.focus(win)
            screen.xdo("key", "ctrl+k")
            wait_until(box_shown, 10, 0.1, "the report")
            wait_until(lambda: route_pixels() > 300, 10, 0.1, "the route drawn under the report")
            screen.shot(shot_path(args, "tessura-check-report.png"))
            answer_dialog(screen, win)
            check(route_pixels() > 300, "the route is not drawn after the report closed")
            screen.shot(shot_path(args, "tessura-check-overlay.png"))
            click(300, 100)  # the next click ends the drawing
            move_to(screen, ox + 540, oy + 8)  # the pointer off the area, so only the drawing can differ
            wait_until(lambda: route_pixels() == 0, 5, 0.1, "the drawing to go")

            # The same picture cut by a wall one pixel thick, opened again.
            write_bmp(picture, cut_rows())
            original = open(picture, "rb").read()
            screen.focus(win)
            choose_first_file(screen)
            find_course(screen, read_bmp(picture), win)
            screen.focus(win)
            screen.xdo("key", "ctrl+k")
            wait_until(box_shown, 10, 0.1, "the report of the cut course")
            screen.shot(shot_path(args, "tessura-check-report-cut.png"))
            answer_dialog(screen, win)
            screen.shot(shot_path(args, "tessura-check-overlay-cut.png"))

            screen.focus(win)
            screen.xdo("key", "ctrl+s")
            wait_until(box_shown, 10, 0.1, "the question before saving")
            screen.shot(shot_path(args, "tessura-check-save-question.png"))
            answer_dialog(screen, win)  # Return: No, the default
            check(open(picture, "rb").read() == original, "the file changed after No")
            check(edit.alive(), "Tessura ended")
            print("a save of a course that cannot be cleared asked; No kept the file unchanged")


if __name__ == "__main__":
    run_scenario(main)
