#!/usr/bin/env python3
"""Asked to end from outside (SIGTERM, as when the session ends), the game
quits without asking and still writes what was waiting.

Another process holds the settings file's lock while new-series stage 1 is
cleared with real X input, so the best time, the stage 2 unlock and the best
run wait in memory. The game then gets SIGTERM: its window goes at once, and
the game, out of its event loop, waits a few seconds for the lock. Once the
holder lets go, everything that waited reaches the disk, the game exits with
status 0, and no temporary copy of a file is left behind. Tessura, sent
SIGTERM, ends the same way: at once, with status 0, asking nothing.
"""
from harness import (check, game, read_bmp, read_ini, run_scenario, tessura, wait_until, x_server, GAME_CAPTION,
                     TESSURA_CAPTION)
from held_lock import cleared_behind_held_lock, NEW_STAGE1_CODE
import os
import signal


def leftovers(folder):
    """Temporary copies a cut write would leave: a file name with a random
    suffix after the real one's (.name.ext.zorvak-XXXXXX, or an earlier
    version's name.ext.XXXXXX)."""
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            parts = name.rsplit(".", 1)
            own = len(parts) == 2 and parts[1].startswith("zorvak-") and len(parts[1]) == 13
            if own or (len(parts) == 2 and len(parts[1]) == 6
                       and parts[0].endswith((".ini", ".vxr", ".csv", ".bmp"))):
                found.append(os.path.join(root, name))
    return found


def main(args, folder):
    pic = read_bmp(args.course)
    ini = os.path.join(folder, "Vexil.ini")
    replays = os.path.join(folder, "Replays")
    with open(ini, "wb") as f:
        f.write(b"[Settei]\r\nSound=0\r\n")
    with x_server() as screen:
        with game(screen, folder) as vexil:
            with cleared_behind_held_lock(screen, pic, ini + ".lock"):
                screen.xdo("mouseup", 1)
                values = read_ini(ini)
                check(("HighScore", "ステージ1") not in values, f"written through a held lock: {values}")
                vexil.proc.send_signal(signal.SIGTERM)
                # The window goes without a question; the game is still there,
                # waiting for the lock.
                wait_until(lambda: not screen.windows(GAME_CAPTION) or not vexil.alive(), 5, 0.05,
                           "the window to go")
                check(vexil.alive(), f"the game ended at once (status {vexil.proc.poll()}): what waited is lost")
            status = wait_until(lambda: vexil.proc.poll() is not None and [vexil.proc.poll()], 10, 0.05,
                                "the game to end")[0]
            values = read_ini(ini)
            best, code = values.get(("HighScore", "ステージ1")), values.get(("Settei", "NSCleared"))
            runs = os.listdir(replays) if os.path.isdir(replays) else []
            print("status", status, "best time", best, "NSCleared", code, "runs", runs)
            check(status == 0, f"the game ended with status {status}")
            check(code == NEW_STAGE1_CODE, f"NSCleared {code!r}")
            check(best is not None and 0 < int(best) < 3000, f"best time {best!r}")
            check(any(r.endswith(".vxr") for r in runs), f"the best run was not kept: {runs}")
            check(not leftovers(folder), f"temporary copies left: {leftovers(folder)}")

        with tessura(screen, folder) as edit:
            edit.proc.send_signal(signal.SIGTERM)
            status = wait_until(lambda: edit.proc.poll() is not None and [edit.proc.poll()], 10, 0.05,
                                "Tessura to end")[0]
            check(status == 0, f"Tessura ended with status {status}")
            check(not screen.windows(TESSURA_CAPTION), "Tessura's window stayed")


if __name__ == "__main__":
    run_scenario(main)
