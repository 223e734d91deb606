#!/usr/bin/env python3
"""Clearing a stage under a file size limit of 400 bytes, as a nearly full disk
or a quota would stop the game's writes.

The game runs with RLIMIT_FSIZE = 400 set by the harness and SIGXFSZ at its
default action, so only the game's own start-up keeps a write past the limit
from killing it. Sound is off (Sound=0). New-series stage 1 is cleared with
real X input: the best time and the stage 2 unlock are small writes that fit
(Vexil.ini is about 100 bytes); the best run (about 900 bytes, its points
packed) does not, and its failure is told in a message.
The game is still running afterwards, NSCleared is in Vexil.ini, and no
temporary file is left. Stale temporary copies a killed game would have left
(over a minute old, one of them named as an earlier version named them) are
planted, and a restart under the same limit sweeps them and loads stage 2.
"""
from harness import (answer_clear_messages, check, find_course, follow, game, hold_on_start,
                     load_stage, read_bmp, read_ini, route, run_scenario, shot_path, wait_until, x_server)
import os
import time

LIMIT = 400
NEW_STAGE1_CODE = "3A9F1C"


def leftovers(folder):
    """Temporary copies and locks beside the settings file and in Replays/."""
    found = []
    for where in (folder, os.path.join(folder, "Replays")):
        if os.path.isdir(where):
            found += [os.path.join(where, f) for f in os.listdir(where)
                      if f.startswith(("Vexil.ini.", ".Vexil.ini.")) or ".vxr." in f]
    return sorted(found)


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    replays = os.path.join(folder, "Replays")
    with open(ini, "wb") as f:
        f.write(b"[Settei]\r\nSound=0\r\n")
    with x_server() as screen:
        with game(screen, folder, file_size=LIMIT) as vexil:
            win = load_stage(screen, "shift+F1", "ステージ1$")
            origin = find_course(screen, pic, win)
            hold_on_start(screen, origin, points[0])
            follow(screen, origin, points)
            # The clear, the stage-clear dialog, the new best time, the best run that could not be
            # saved, the unlock, all answered.
            answer_clear_messages(screen, win)
            screen.shot(shot_path(args, "e2e-limit-after.png"))
            check(vexil.alive(), f"the game ended (exit {vexil.proc.poll()}) under the file size limit")
            values = read_ini(ini)
            best = values.get(("HighScore", "ステージ1"))
            code = values.get(("Settei", "NSCleared"))
            print("best time:", best, "NSCleared:", code)
            check(code == NEW_STAGE1_CODE, f"NSCleared {code!r}")
            check(best is not None and 0 < int(best) < 3000, f"best time {best!r}")
            runs = os.listdir(replays) if os.path.isdir(replays) else []
            check(not any(f.endswith(".vxr") for f in runs), f"a best run over the limit was written: {runs}")
            # The lock of the last write goes a moment after the file is in place.
            wait_until(lambda: leftovers(folder) == [], 5, 0.05, "no lock or temporary copy left behind")
            check(vexil.alive(), "the game ended after the clear")

        # What a game killed during its writes would have left, an hour old.
        os.makedirs(replays, exist_ok=True)
        planted = [os.path.join(replays, ".ステージ1-0123456789abcdef.vxr.zorvak-q8Rt2Z"),
                   os.path.join(folder, ".Vexil.ini.zorvak-W3nb7K"),
                   os.path.join(folder, "Vexil.ini.E5mc8L")]
        for path in planted:
            with open(path, "wb") as f:
                # An earlier version's copy goes only when empty (a whole one could be anybody's).
                f.write(b"" if path.endswith("E5mc8L") else b"x" * LIMIT)
            hour_ago = time.time() - 3600
            os.utime(path, (hour_ago, hour_ago))
        with game(screen, folder, file_size=LIMIT) as vexil:
            load_stage(screen, "shift+F2", "ステージ2$")
            print("stage 2 loads after a restart")
            check(leftovers(folder) == [], f"not swept at start-up: {leftovers(folder)}")
            check(vexil.alive(), "the game ended after the restart")


if __name__ == "__main__":
    run_scenario(main)
