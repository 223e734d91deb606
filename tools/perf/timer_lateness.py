#!/usr/bin/env python3
"""How late the game's two 50 ms clocks tick on a busy machine.

Starts the game under Xvfb with VEXIL_TICK_LOG=1, loads new-series stage 3 (the
shutter, so the hazard clock runs), holds a run on the start area (left of the
shutter, where nothing moves) and lets it run out of time (45 s), so that both
the run's clock and the hazard clock tick for the whole run. Meanwhile
--load N processes spin on the CPU (the machine has two cores; the builds of
other programs come on top).

A precise Qt timer ticks on a fixed grid of 50 ms and is late by some amount at
each tick; a tick more than 50 ms late starts the grid again from itself, so
the ticks the clock missed meanwhile are lost for good. For each clock the tool
reports how late each tick came after the one before (the gap less 50 ms) and
how far the clock fell behind a perfect one over the run (tick k against the
grid g + 50 k that no tick comes before).

    python3 tools/perf/timer_lateness.py [--vexil build/bin/vexil] [--load 4]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import find_course, game, legend, load_stage, read_bmp, run_scenario, wait_until, x_server  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
STAGE_CODE_LEVEL2 = "D4172B"  # new series, stages 1-3 open


def ticks(log, clock):
    return [float(line.split()[3]) for line in log.splitlines()
            if line.startswith("vexil: tick ") and line.split()[2] == str(clock)]


def behind(times):
    """How far behind a perfect 50 ms clock each tick is: tick k against the
    latest grid g + 50 k that no tick comes before (so a tick that is lost for
    good, when the clock starts its grid again, counts at every tick after it)."""
    g = min(t - 50 * k for k, t in enumerate(times))
    return [t - 50 * k - g for k, t in enumerate(times)]


def summary(name, times):
    gaps = [b - a for a, b in zip(times, times[1:])]
    lag = behind(times)
    span = (times[-1] - times[0]) / 1000
    late = sorted(g - 50 for g in gaps)
    pick = lambda q: late[min(len(late) - 1, int(q * len(late)))]  # noqa: E731
    print(f"{name}: {len(times)} ticks over {span:.1f} s; each tick late after the one before: median "
          f"{pick(0.5):.1f} ms, 99% {pick(0.99):.1f} ms, worst {late[-1]:.1f} ms ({sum(g > 100 for g in gaps)} "
          f"over 50 ms, starting the grid again); behind the 50 ms grid: worst {max(lag):.1f} ms, "
          f"at the end {lag[-1]:.1f} ms")


def main(args, folder):
    with open(os.path.join(folder, "Vexil.ini"), "wb") as ini:
        ini.write(f"[Settei]\r\nNSCleared={STAGE_CODE_LEVEL2}\r\nSound=0\r\n".encode("cp932"))
    pic = read_bmp(args.stage)
    start = legend(pic)[0]
    at = next((x, y) for y in range(20, 40) for x in range(20, 40) if pic[y][x] == start)
    hogs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.load)]
    try:
        with x_server() as screen, game(screen, folder, env={"VEXIL_TICK_LOG": "1"}) as vexil:
            win = load_stage(screen, "shift+F3", "ステージ3$")
            # The shutter hides the course right of x = 100: the picture is found by its left part.
            origin = find_course(screen, pic, win, samples=[(x, y) for y in range(8, 352, 23) for x in range(8, 96, 11)])
            screen.xdo("mousemove", origin[0] + at[0], origin[1] + at[1])
            screen.xdo("mousedown", 1)
            # The run's clock ticks from "Go!" until the time runs out (45.2 s),
            # then stands still.
            seen = []

            def ran_out():
                n = len(ticks(vexil.log(), 1))
                seen.append(n)
                return n > 100 and len(seen) > 4 and seen[-5] == n
            wait_until(ran_out, args.seconds + 60, 0.5, "the run to run out of time")
            screen.xdo("mouseup", 1)
            log = vexil.log()
    finally:
        for h in hogs:
            h.kill()
            h.wait()
    print(f"{args.load} spinning processes beside the game; load average {os.getloadavg()[0]:.1f}")
    run = ticks(log, 1)
    summary("run clock", run)
    # The hazard clock from the press (the countdown, 3 s) to the run's end.
    summary("hazard clock", [t for t in ticks(log, 2) if run[0] - 3100 <= t <= run[-1]])


if __name__ == "__main__":
    import argparse
    own = argparse.ArgumentParser(add_help=False)
    own.add_argument("--load", type=int, default=4)
    own.add_argument("--stage", default=os.path.join(ROOT, "assets", "courses", "23.bmp"))
    mine, sys.argv[1:] = own.parse_known_args()
    if "--vexil" not in sys.argv:
        sys.argv += ["--vexil", os.path.join(ROOT, "build", "bin", "vexil")]

    def body(args, folder):
        args.load, args.seconds, args.stage = mine.load, 45, mine.stage
        main(args, folder)
    run_scenario(body)
