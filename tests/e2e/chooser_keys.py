#!/usr/bin/env python3
"""The chooser's keys, with real X input: the first arrow key or Enter acts on
the file the list shows as current.

Two pictures in the game's folder. Ctrl+O, then: Enter opens the first file;
Down, Enter opens the first file too (the first Down selects it rather than
the second); Down, Down, Enter opens the second.
"""
from harness import CHOOSER_CAPTION, check, game, run_scenario, x_server
import os
import shutil


def main(args, folder):
    for name in ("a_first.bmp", "b_second.bmp"):
        shutil.copy2(args.course, os.path.join(folder, name))
    with x_server() as screen, game(screen, folder) as vexil:
        for keys, chosen in ((["Return"], "a_first.bmp"), (["Down", "Return"], "a_first.bmp"),
                             (["Down", "Down", "Return"], "b_second.bmp")):
            screen.focus(vexil.window)
            screen.xdo("key", "ctrl+o")
            chooser = screen.wait_window(CHOOSER_CAPTION, timeout=10)
            screen.focus(chooser)
            screen.wait_still(screen.geometry(chooser), quiet=0.2)  # its lists filled
            for key in keys:
                screen.xdo("key", key)
            screen.wait_gone(CHOOSER_CAPTION)
            win = screen.wait_window(chosen + "$", timeout=10)
            check(os.path.join(folder, chosen) in screen.xdo("getwindowname", win), f"{keys} opened {chosen}")
            print(" ".join(keys), "opens", chosen)


if __name__ == "__main__":
    run_scenario(main)
