#!/usr/bin/env python3
"""A course reopened in Tessura keeps its legend, with real X input.

Saves a course with its three colours and 20 seconds, quits Tessura and starts
it again, and opens the course: the panel shows its own three black swatches
and 30 s, and a line below it names Ctrl+L. Ctrl+S asks before replacing the
course's legend, with No as the default: Return answers No and the file keeps
every byte. Ctrl+L takes the course's legend into the panel, and Ctrl+S then
writes the same header back without any question.
"""
from harness import (TESSURA_CAPTION, check, choose_first_file, find_course, move_to, read_bmp, run_scenario,
                     shot_path, tessura, wait_until, write_bmp, x_server)
from tessura import GOAL, PATH, START, decode, picture_rows
import os


def main(args, folder):
    picture = os.path.join(folder, "picture.bmp")
    write_bmp(picture, picture_rows())
    pic = read_bmp(picture)
    with x_server() as screen:
        with tessura(screen, folder) as edit:
            choose_first_file(screen)
            ox, oy = find_course(screen, pic, edit.window)

            def click(x, y, button=1):
                move_to(screen, ox + x, oy + y)
                screen.xdo("click", button)

            label_x = 488 + 8 + 44
            click(30, 180); click(label_x, 152 + 12)   # start
            click(430, 180); click(label_x, 216 + 12)  # goal
            click(200, 180); click(label_x, 280 + 12)  # path
            for _ in range(2):                         # 30 s -> 20 s with the left arrow
                click(488 + 8 + 6, 56 + 8)
            before = os.stat(picture).st_mtime_ns
            screen.focus(edit.window)
            screen.xdo("key", "ctrl+s")
            wait_until(lambda: os.stat(picture).st_mtime_ns != before and decode(read_bmp(picture))[3] == 20,
                       10, 0.1, "the saved course")
            check(decode(read_bmp(picture)) == (START, GOAL, PATH, 20), decode(read_bmp(picture)))

        # Started again: the panel holds nothing of the course.
        saved = open(picture, "rb").read()
        saved_pixels = read_bmp(picture)
        with tessura(screen, folder) as edit:
            win = edit.window
            choose_first_file(screen)
            find_course(screen, read_bmp(picture), win)
            screen.shot(shot_path(args, "tessura-legend-notice.png"))

            def boxes():
                return [w for w in screen.windows(TESSURA_CAPTION) if w != win]

            screen.focus(win)
            screen.xdo("key", "ctrl+s")
            box = wait_until(lambda: (boxes() or [None])[-1], 10, 0.1, "the question before replacing the legend")
            screen.shot(shot_path(args, "tessura-legend-question.png"))
            screen.focus(box)
            screen.xdo("key", "Return")  # the default: No
            wait_until(lambda: not boxes(), 10, 0.05, "the question to close")
            check(open(picture, "rb").read() == saved, "the file changed after No")
            check(edit.alive(), "Tessura ended")
            print("a save over the course's own legend asked; No kept every byte")

            # Ctrl+L, then Ctrl+S: the same header back, and no question.
            before = os.stat(picture).st_mtime_ns
            screen.focus(win)
            screen.xdo("key", "ctrl+l")
            screen.xdo("key", "ctrl+s")
            wait_until(lambda: os.stat(picture).st_mtime_ns != before or boxes(), 10, 0.1, "the save")
            check(not boxes(), "a question after Ctrl+L")
            check(decode(read_bmp(picture)) == (START, GOAL, PATH, 20), decode(read_bmp(picture)))
            check(read_bmp(picture) == saved_pixels, "the picture changed")
            screen.shot(shot_path(args, "tessura-legend-saved.png"))
            print("Ctrl+L then Ctrl+S wrote the same header back without a question")


if __name__ == "__main__":
    run_scenario(main)
