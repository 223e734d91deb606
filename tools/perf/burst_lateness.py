#!/usr/bin/env python3
"""How long a failure burst keeps the game's event loop from its timers.

Starts the game under Xvfb with 1000 circles a failure and VEXIL_TICK_LOG=1,
holds a run on new-series stage 3 (a stage with hazards: its hazard clock
runs) through the countdown, moves into a wall and waits until the burst is
over and the course is back. The hazard clock ticks every 50 ms whatever the
game shows, so the longest gap between two of its ticks around the failure,
less 50 ms, is the worst lateness a timer saw while the burst was drawn.

    python3 tools/perf/burst_lateness.py [--vexil build/bin/vexil] [--course assets/courses/new-stage-1.bmp]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import (find_course, game, hold_on_start, legend, load_stage, read_bmp, route,  # noqa: E402
                     run_scenario, wait_until, x_server)

HERE = os.path.dirname(os.path.abspath(__file__))
SHUTTER_X = 100  # stage 3 is black right of here but for the shutter's band
ROOT = os.path.join(HERE, "..", "..")


def ticks(log, clock):
    return [float(line.split()[3]) for line in log.splitlines()
            if line.startswith("vexil: tick ") and line.split()[2] == str(clock)]


def main(args, folder):
    with open(os.path.join(folder, "Vexil.ini"), "wb") as ini:
        # 1000 circles a failure; the beep, so that no sound device is waited on;
        # no failure mark, so the course shows as it was once the burst is over.
        # Stage 3 open (the new series' level-2 code).
        ini.write(b"[Settei]\r\nCircle=3\r\nSound=0\r\nNSCleared=D4172B\r\n[Replay]\r\nShowFailure=0\r\n")
    pic = read_bmp(os.path.join(os.path.dirname(os.path.abspath(args.course)), "new-stage-3.bmp"))
    points = route(pic)
    # The course is matched left of the shutter (the rest is mostly black).
    left = [(x, y) for y in range(8, 352, 17) for x in range(6, SHUTTER_X - 4, 11)]
    with x_server() as screen, game(screen, folder, env={"VEXIL_TICK_LOG": "1"}) as vexil:
        win = load_stage(screen, "shift+F3", "ステージ3$")
        origin = find_course(screen, pic, win, samples=left)
        start, goal, path = legend(pic)
        x0, y0 = points[0]
        wall = next((x, y0) for x in range(x0, 480) if pic[y0][x] not in (start, goal, path))
        hold_on_start(screen, origin, points[0])
        wait_until(lambda: len(ticks(vexil.log(), 2)) > 60, 10, 0.1, "three seconds of ticks")
        before = len(ticks(vexil.log(), 2))
        screen.xdo("mousemove", origin[0] + wall[0] + 3, origin[1] + wall[1])
        # Nothing grabs the screen while the burst is drawn (a grab keeps the X
        # server, and so the game's repaints, busy for a while): four seconds of
        # ticks are awaited in the log, then the course must be back.
        wait_until(lambda: len(ticks(vexil.log(), 2)) > before + 80, 30, 0.1, "four more seconds of ticks")
        find_course(screen, pic, win, timeout=30, samples=left)  # the burst is over
        screen.xdo("mouseup", 1)
        every = ticks(vexil.log(), 2)
        quiet = every[before - 41:before]
        hazard = every[before - 1:before + 80]
        quiet_gaps = [b - a for a, b in zip(quiet, quiet[1:])]
        gaps = [b - a for a, b in zip(hazard, hazard[1:])]
        if os.environ.get("BURST_GAPS"):
            print("gaps in order (ms):", " ".join(f"{g:.0f}" for g in gaps))
        print(f"{args.vexil}: hazard clock ticks around a 1000-circle failure burst: {len(gaps)} gaps, "
              f"longest {max(gaps):.1f} ms, worst lateness {max(gaps) - 50:.1f} ms "
              f"(the run's last two seconds before it: worst lateness {max(quiet_gaps) - 50:.1f} ms)")


if __name__ == "__main__":
    if "--vexil" not in sys.argv:
        sys.argv += ["--vexil", os.path.join(ROOT, "build", "bin", "vexil")]
    if "--course" not in sys.argv:
        sys.argv += ["--course", os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp")]
    run_scenario(main)
