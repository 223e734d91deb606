#!/usr/bin/env python3
"""A clear is kept the moment it happens: ended from outside during the clear's
burst, the game has already stored everything the clear earned.

New-series stage 1 is cleared with real X input. As soon as the clear's line
is in Runs.csv (the run has reached the goal), the game gets SIGTERM 0.15 s
later, while the clear's burst is still drawn and before any of its messages.
It ends with status 0, and the best time (HighScore, ステージ1), the stage 2
unlock (NSCleared) and the best run (Replays/, a genuine run by the course
check's verifier) are on disk, with no temporary copy left. A restart opens
stage 2 and shows the best time.
"""
from harness import (check, find_course, follow, game, hold_on_start, load_stage, read_bmp, read_ini, route,
                     run_scenario, shot_path, verify_best_run, wait_until, x_server)
import os
import signal
import subprocess
import time

NEW_STAGE1_CODE = "3A9F1C"


def cleared(log):
    return os.path.exists(log) and b",clear," in open(log, "rb").read()


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    log = os.path.join(folder, "Runs.csv")
    replays = os.path.join(folder, "Replays")
    with open(ini, "wb") as f:
        f.write(b"[Settei]\r\nSound=0\r\n")
    with x_server() as screen:
        with game(screen, folder) as vexil:
            win = load_stage(screen, "shift+F1", "ステージ1$")
            origin = find_course(screen, pic, win)
            hold_on_start(screen, origin, points[0])
            follow(screen, origin, points)
            wait_until(lambda: cleared(log), 10, 0.01, "the clear's line in Runs.csv")
            goal = time.monotonic()
            time.sleep(0.1)
            # The grab goes on beside the scenario: on a busy machine it may
            # take longer than the burst, and the signal must not wait for it.
            path = shot_path(args, "e2e-clear-kept-burst.png")
            shot = subprocess.Popen(["import", "-window", "root", path], env=screen.env) if path else None
            time.sleep(max(0.0, 0.15 - (time.monotonic() - goal)))
            check(not screen.dialogs(win), "a message of the clear was up already: the burst was over")
            vexil.proc.send_signal(signal.SIGTERM)
            sent = time.monotonic() - goal
            screen.xdo("mouseup", 1)
            status = wait_until(lambda: vexil.proc.poll() is not None and [vexil.proc.poll()], 10, 0.05,
                                "the game to end")[0]
            if shot:
                shot.wait(30)
            values = read_ini(ini)
            best, code = values.get(("HighScore", "ステージ1")), values.get(("Settei", "NSCleared"))
            runs = [r for r in os.listdir(replays) if r.endswith(".vxr")] if os.path.isdir(replays) else []
            print(f"SIGTERM {sent:.2f} s after the goal; status {status}, best time {best}, NSCleared {code}, "
                  f"runs {runs}")
            check(0.1 <= sent <= 0.5, f"the signal went {sent:.2f} s after the goal")
            check(status == 0, f"the game ended with status {status}")
            check(best is not None and 0 < int(best) < 3000, f"best time {best!r}")
            check(code == NEW_STAGE1_CODE, f"NSCleared {code!r}")
            check(len(runs) == 1, f"the best run was not kept: {runs}")
            if args.coursecheck:
                verdict, said = verify_best_run(args, os.path.join(replays, runs[0]))
                check(verdict == 0, f"the kept best run is not genuine: {said}")
            left = [f for f in os.listdir(folder) + (os.listdir(replays) if os.path.isdir(replays) else [])
                    if ".zorvak-" in f or f.endswith(".lock")]
            check(not left, f"left behind: {left}")

        with game(screen, folder):
            load_stage(screen, "shift+F2", "ステージ2$")
            print("stage 2 loads after a restart")


if __name__ == "__main__":
    run_scenario(main)
