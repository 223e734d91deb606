#!/usr/bin/env python3
"""Takes the screenshots the AppStream metadata shows, with the end-to-end
harness: the game with new-series stage 1 loaded, and Tessura with the same
course opened. Writes assets/screenshots/zorvak-stage1.png and tessura.png.

    tools/screenshots.py --vexil build/bin/vexil --vexiledit build/bin/vexiledit

The programs run under a private Xvfb from a temporary folder, so no settings
of the player's are read or written.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import (choose_first_file, find_course, game, load_stage, read_bmp, tessura,  # noqa: E402
                     x_server)


def save_window(screen, window, path):
    x, y, w, h = screen.geometry(window)
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   env=screen.env, check=True)
    print("wrote", path, f"({w}x{h})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vexil", default=os.path.join(ROOT, "build", "bin", "vexil"))
    parser.add_argument("--vexiledit", default=os.path.join(ROOT, "build", "bin", "vexiledit"))
    parser.add_argument("--out", default=os.path.join(ROOT, "assets", "screenshots"))
    args = parser.parse_args()
    course = os.path.join(ROOT, "assets", "courses", "21.bmp")
    work = tempfile.mkdtemp(prefix="zorvak-shots-")
    try:
        folder = os.path.join(work, "programs")
        os.makedirs(folder)
        for binary in (args.vexil, args.vexiledit):
            shutil.copy2(binary, folder)
        # The chooser starts in the program's folder: the course is the only
        # picture there.
        shutil.copy2(course, os.path.join(folder, "stage1.bmp"))
        pic = read_bmp(course)
        with x_server() as screen:
            with game(screen, folder):
                window = load_stage(screen, "shift+F1", "ステージ1$")
                origin = find_course(screen, pic, window)
                screen.wait_still((origin[0], origin[1], 618, 360))
                save_window(screen, window, os.path.join(args.out, "zorvak-stage1.png"))
            with tessura(screen, folder) as edit:
                choose_first_file(screen)
                origin = find_course(screen, pic, edit.window)
                screen.wait_still((origin[0], origin[1], 480, 360))
                save_window(screen, edit.window, os.path.join(args.out, "tessura.png"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
