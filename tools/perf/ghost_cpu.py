#!/usr/bin/env python3
"""Measures what the ghost costs: the game's CPU time during a run, with and
without the ghost shown.

  tools/perf/ghost_cpu.py [vexil binary] [seconds]

Runs the game (default build/bin/vexil, a release build) under Xvfb from a
copy in a temporary folder, clears new-series stage 1 so that it has a best
run, then holds the button on the start area for the given time (default 6 s)
after "Go!", three times without the ghost and three times with it (Ctrl+G),
alternating. CPU time is read from /proc; the difference of the means is the
ghost's share of a core.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
ROUNDS = 3


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def held_run_cpu(screen, origin, start, pid, seconds):
    harness.hold_on_start(screen, origin, start)
    before, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    used, wall = cpu_seconds(pid) - before, time.monotonic() - t0
    screen.xdo("mouseup", 1)
    time.sleep(1.5)  # the failure burst of the release
    return 100.0 * used / wall


def toggle_ghost(screen, ini, want):
    screen.xdo("key", "ctrl+g")
    harness.wait_until(lambda: harness.read_ini(ini).get(("Replay", "Ghost")) == want, 5, 0.1, "the ghost tick")


def main():
    vexil = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin", "vexil")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 6.0
    course = os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp")
    pic = harness.read_bmp(course)
    points = harness.route(pic)
    work = tempfile.mkdtemp(prefix="zorvak-ghost-")
    folder = os.path.join(work, "programs")
    os.makedirs(folder)
    harness.copy_program(vexil, folder)
    ini = os.path.join(folder, "Vexil.ini")
    try:
        with harness.x_server() as screen, harness.game(screen, folder) as game:
            win = harness.load_stage(screen, "shift+F1", "ステージ1$")
            origin = harness.find_course(screen, pic, win)
            harness.hold_on_start(screen, origin, points[0])
            harness.follow(screen, origin, points, step=3, pause=0.01)
            harness.answer_clear_messages(screen, win)
            screen.xdo("mouseup", 1)
            harness.answer_dialogs_until(screen, win, lambda: not screen.dialogs(win))
            pid = game.proc.pid
            # Alternating rounds, so a neighbour's load falls on both sides alike.
            without, with_ghost = [], []
            for _ in range(ROUNDS):
                without.append(held_run_cpu(screen, origin, points[0], pid, seconds))
                toggle_ghost(screen, ini, "1")
                with_ghost.append(held_run_cpu(screen, origin, points[0], pid, seconds))
                toggle_ghost(screen, ini, "0")
            off, on = statistics.mean(without), statistics.mean(with_ghost)
            print(f"rounds without: {', '.join(f'{v:.1f}' for v in without)}; "
                  f"with: {', '.join(f'{v:.1f}' for v in with_ghost)}")
            print("| figure | measured | target |")
            print("|---|---|---|")
            print(f"| CPU during a run, no ghost (mean of {ROUNDS}) | {off:.1f} % of one core | |")
            print(f"| CPU during a run, ghost shown (mean of {ROUNDS}) | {on:.1f} % of one core | |")
            print(f"| the ghost's share | {on - off:.1f} % of one core | ≤ 1 % |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
