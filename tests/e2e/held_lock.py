#!/usr/bin/env python3
"""Clearing a stage while another program holds the settings file's lock.

A second process takes Vexil.ini.lock the way QLockFile does (the file made
exclusively, holding its process id, program name and host name, under an
flock) and does not let go. New-series stage 1 is cleared with real X input:
the clear's boxes follow one another without the window stopping for the lock
(each appears within a second of the last one's answer, where a wait for the
lock took five), nothing reaches Vexil.ini or Replays/ while the lock is held,
and the game goes on. Once the holder lets go, the best time, the stage 2
unlock and then the best run reach the disk without another clear.
"""
from harness import (ScenarioFailed, answer_dialog, check, find_course, follow, game, hold_on_start,
                     load_stage, read_bmp, read_ini, route, run_scenario, shot_path, wait_until, x_server)
import contextlib
import fcntl
import os
import socket
import time

NEW_STAGE1_CODE = "3A9F1C"


def hold_lock(path):
    """Takes the lock as QLockFile does; returns its descriptor."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    name = os.path.basename(os.readlink("/proc/self/exe"))
    os.write(fd, f"{os.getpid()}\n{name}\n{socket.gethostname()}\n".encode())
    return fd


def answer_every_dialog(screen, win, quiet=3.0):
    """Answers boxes until none comes for `quiet` seconds; returns the time each
    box took to appear after the previous one was answered."""
    gaps = []
    last = time.monotonic()
    while True:
        try:
            wait_until(lambda: screen.dialogs(win), quiet, 0.02, "a dialog")
        except ScenarioFailed:
            return gaps
        gaps.append(time.monotonic() - last)
        answer_dialog(screen, win)
        last = time.monotonic()


@contextlib.contextmanager
def cleared_behind_held_lock(screen, pic, lock):
    """Loads new-series stage 1, takes the settings file's lock and clears the
    stage along its route with real input, answering every box after. Yields
    the main window and the time each box took to appear; lets go of the lock
    when the block ends."""
    win = load_stage(screen, "shift+F1", "ステージ1$")
    origin = find_course(screen, pic, win)
    points = route(pic)
    held = hold_lock(lock)
    try:
        hold_on_start(screen, origin, points[0])
        follow(screen, origin, points)
        yield win, answer_every_dialog(screen, win)
    finally:
        os.unlink(lock)
        os.close(held)


def main(args, folder):
    pic = read_bmp(args.course)
    ini = os.path.join(folder, "Vexil.ini")
    replays = os.path.join(folder, "Replays")
    with open(ini, "wb") as f:
        f.write(b"[Settei]\r\nSound=0\r\n")
    with x_server() as screen:
        with game(screen, folder) as vexil:
            with cleared_behind_held_lock(screen, pic, ini + ".lock") as (win, gaps):
                screen.shot(shot_path(args, "e2e-held-lock.png"))
                print("boxes:", len(gaps), "each appeared after the last answer in",
                      ", ".join(f"{g:.2f}" for g in gaps), "s")
                check(len(gaps) >= 3, f"only {len(gaps)} boxes after the clear")
                # The first box follows the clear's burst of circles; the writes
                # that meet the lock come between the later ones.
                check(max(gaps[1:]) < 1.0, f"a box took {max(gaps[1:]):.2f} s: the window waited for the lock")
                check(vexil.alive(), "the game ended")
                values = read_ini(ini)
                check(("Settei", "NSCleared") not in values and ("HighScore", "ステージ1") not in values,
                      f"written through a held lock: {values}")
                runs = os.listdir(replays) if os.path.isdir(replays) else []
                check(not runs, f"a best run was kept before its best time was stored: {runs}")
            # Let go: the pending writes are retried by the game on its own.
            wait_until(lambda: ("Settei", "NSCleared") in read_ini(ini), 10, 0.1, "the unlock to reach the file")
            values = read_ini(ini)
            best, code = values.get(("HighScore", "ステージ1")), values.get(("Settei", "NSCleared"))
            print("after the lock was let go: best time", best, "NSCleared", code)
            check(code == NEW_STAGE1_CODE, f"NSCleared {code!r}")
            check(best is not None and 0 < int(best) < 3000, f"best time {best!r}")
            wait_until(lambda: os.path.isdir(replays) and any(f.endswith(".vxr") for f in os.listdir(replays)),
                       10, 0.1, "the best run to be kept")
            check(vexil.alive(), "the game ended")


if __name__ == "__main__":
    run_scenario(main)
