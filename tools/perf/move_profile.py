#!/usr/bin/env python3
"""Where a pointer move's time goes: instructions a move, counted by callgrind.

  python3 tools/perf/move_profile.py PROGRAM free|held [--moves N] [--steps] [--top N] [--keep FILE]

PROGRAM is the game (a `vexil` of a release build) or the bare window
(`zorvak_bare_window` of build-bench/). It runs under valgrind's callgrind on a
private Xvfb with every stage unlocked, from a copy in a temporary folder;
counting is switched on only around the stream, so start-up does not count.

- free: no button held (the game showing new-series stage 1).
- held: the button held, the game in a run on a wide course (the same course
  as tools/perf/beside_bare.py), the bare window with its button down; the run
  is checked to be still going after the stream.

The stream is N moves (default 400) at 50 a second, slow enough for the program
under valgrind to keep up: leaps between random points of the course, or with
--steps a hand's moves of 1 to 3 px (the streams of beside_bare.py). Prints the
instructions a move (all the program's instructions over the moves it was
handed) and the entries with the most instructions of their own, a move each.
A clock that ticks while the stream lasts (the run's) is counted in.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside_bare  # noqa: E402
import harness  # noqa: E402

RATE = 50


def chain(origin, points):
    args = []
    for x, y in points:
        args += ["mousemove", origin[0] + x, origin[1] + y, "sleep", f"{1 / RATE:.4f}"]
    return args


def record(program, mode, moves, steps, out):
    """Runs the stream under callgrind; returns whether a run held lasted."""
    top = tempfile.mkdtemp(prefix="zorvak-moves-")
    # (A folder of its own: the game's modules go beside it, in top/lib/zorvak.)
    work = os.path.join(top, "game")
    os.makedirs(work)
    try:
        harness.copy_program(program, work)
        with open(os.path.join(work, "Vexil.ini"), "wb") as f:
            f.write(beside_bare.UNLOCKED)
        beside_bare.wide_course(os.path.join(work, "0wide.bmp"))
        game = os.path.basename(program) != "zorvak_bare_window"
        with harness.x_server(*beside_bare.SCREEN) as screen:
            env = dict(screen.env, QT_QPA_PLATFORM="xcb")
            p = subprocess.Popen(["valgrind", "--tool=callgrind", "--instr-atstart=no",
                                  f"--callgrind-out-file={out}", os.path.join(work, os.path.basename(program))],
                                 cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                if game:
                    win = screen.wait_window(harness.GAME_CAPTION, timeout=120)
                    screen.wait_still(harness.client_box(screen, win), timeout=120)
                    screen.focus(win)
                    if mode == "free":
                        win = harness.load_stage(screen, "shift+F1", "ステージ1$")
                    else:
                        screen.xdo("key", "ctrl+o")
                        screen.wait_window(harness.CHOOSER_CAPTION, timeout=60)
                        time.sleep(3)
                        screen.xdo("key", "Return")  # the first file: 0wide.bmp
                        win = screen.wait_window("0wide.bmp$", timeout=60)
                    time.sleep(3)
                    at = harness.client_box(screen, win)[:2]
                    if mode == "held":
                        harness.move_to(screen, at[0] + 25, at[1] + 180)
                        screen.xdo("mousedown", 1)
                        time.sleep(12)  # the countdown, under valgrind
                else:
                    win = screen.wait_window(beside_bare.BARE_CAPTION, timeout=120)
                    time.sleep(3)
                    at = screen.geometry(win)[:2]
                    if mode == "held":
                        harness.move_to(screen, at[0] + 25, at[1] + 180)
                        screen.xdo("mousedown", 1)
                        time.sleep(1)
                screen.xdo(*chain(at, beside_bare.leaps(50, 7)))  # brings the code in
                time.sleep(2)
                subprocess.run(["callgrind_control", "-i", "on", str(p.pid)], check=True, stdout=subprocess.DEVNULL)
                points = (beside_bare.steps if steps else beside_bare.leaps)(moves, 1)
                screen.xdo(*chain(at, points))
                time.sleep(2)
                subprocess.run(["callgrind_control", "-i", "off", str(p.pid)], check=True, stdout=subprocess.DEVNULL)
                subprocess.run(["callgrind_control", "-d", str(p.pid)], check=True, stdout=subprocess.DEVNULL)
                lasted = not game or mode == "free" or harness.clock_shows_digits(screen, at)
                time.sleep(1)
                return lasted
            finally:
                p.kill()
                p.wait()
    finally:
        shutil.rmtree(top, ignore_errors=True)


def dumped(out):
    """The dump callgrind_control asked for (callgrind numbers it after the file)."""
    parts = sorted(f for f in os.listdir(os.path.dirname(out)) if f.startswith(os.path.basename(out) + "."))
    return os.path.join(os.path.dirname(out), parts[-1]) if parts else out


def report(data, top):
    flat = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", data],
                          capture_output=True, text=True, check=True).stdout
    tree = subprocess.run(["callgrind_annotate", "--tree=caller", data], capture_output=True, text=True,
                          check=True).stdout
    total = int(re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", flat).group(1).replace(",", ""))
    handed = re.search(r"QGuiApplicationPrivate::processMouseEvent[^\n]*?\(([\d,]+)x\)", tree)
    if not handed:
        raise SystemExit("no pointer move reached the program")
    moves = int(handed.group(1).replace(",", ""))
    print(f"{total:,} instructions over {moves} moves: {total / moves:,.0f} a move")
    print("| entry (library) | instructions a move | share |")
    print("|---|---|---|")
    shown = 0
    for line in flat.splitlines():
        m = re.match(r"\s*([\d,]+) \(\s*([\d.]+)%\)\s+(\S*?):(.*?)(?: \[(.*)\])?$", line)
        if not m or "PROGRAM TOTALS" in line:
            continue
        name = re.sub(r"\(.*", "", m.group(4))
        library = re.sub(r"\.so.*", "", os.path.basename(m.group(5) or "?"))
        print(f"| {name} ({library}) | {int(m.group(1).replace(',', '')) / moves:,.0f} | {m.group(2)} % |")
        shown += 1
        if shown == top:
            break


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("mode", choices=("free", "held"))
    parser.add_argument("--moves", type=int, default=400)
    parser.add_argument("--steps", action="store_true", help="a hand's moves of 1-3 px rather than leaps")
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("--keep", help="where to keep callgrind's data (default: a temporary file)")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="zorvak-callgrind-")
    try:
        out = os.path.abspath(args.keep) if args.keep else os.path.join(folder, "callgrind.out")
        if not record(os.path.abspath(args.program), args.mode, args.moves, args.steps, out):
            raise SystemExit("the run ended during the stream")
        report(dumped(out), args.top)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
