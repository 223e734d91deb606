#!/usr/bin/env python3
"""Measures the README's performance figures in one run and prints its tables.

  python3 tools/perf/perf.py [--repetitions N] [--rounds N] [--skip WHAT[,WHAT...]]

WHAT is benchmarks, game, beside or run. Builds build/ as ./run does and
build-bench/ (release, with the benchmarks), then measures:

- benchmarks: every benchmark of bench/ (Google Benchmark, CPU time), each
  repeated --repetitions times (default 10; the slow file benchmarks fewer) in
  random order with the others of its group, so a figure is the median of its
  repetitions, given with their range. Two figures are compared (what recording
  adds) only where their ranges do not meet; otherwise the difference is called
  lost in the noise. Memory is the peak one pass adds in a process of its own
  (bench/peak_memory.h).
- game: the real game under Xvfb from a copy in a temporary folder, every stage
  unlocked, its CPU time and memory read from /proc: idle with stage 5 (hazards)
  loaded, during a countdown, resident memory after loading all eleven stages,
  and the spacing of 200 ticks of the run clock and of the hazard clock
  (VEXIL_TICK_LOG=1).
- beside: the game beside a bare Qt window (tools/perf/beside_bare.py):
  start-up from exec to the first frame, a still stage at rest, pointer moves.
- run: a no-op `./run --version`, ten times after one that may build.

The 1-minute load average, before and after, is printed with each group: other
builds on the machine inflate every figure, the ratios beside the bare window
least.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside_bare  # noqa: E402
import harness  # noqa: E402

BENCH = os.path.join(ROOT, "build-bench", "bin", "zorvak_bench")


def load():
    return os.getloadavg()[0]


def build():
    if not os.path.exists(os.path.join(ROOT, "build", "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build"), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(ROOT, "build-bench", "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build-bench"), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DZORVAK_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build"), "--target", "vexil"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build-bench"), "--target", "vexil", "zorvak_bench",
                    "zorvak_bare_window", "zorvak_bare_text_window"], check=True, stdout=subprocess.DEVNULL)


# ---- benchmarks ----------------------------------------------------------------------

class Figure:
    """The repetitions of one benchmark: CPU and wall times in ms, its counters."""

    def __init__(self):
        self.cpu, self.wall, self.counters = [], [], {}

    def median(self, wall=False):
        return statistics.median(self.wall if wall else self.cpu)

    def range(self, wall=False):
        values = self.wall if wall else self.cpu
        return min(values), max(values)


def run_benchmarks(pattern, repetitions, min_time=None):
    """{name: Figure} for the benchmarks matching the pattern."""
    args = [BENCH, f"--benchmark_filter={pattern}", "--benchmark_format=json",
            f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true"]
    if min_time:
        args.append(f"--benchmark_min_time={min_time}")
    out = subprocess.run(args, capture_output=True, text=True, check=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    figures = {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            raise SystemExit(f"{b['run_name']}: {b.get('error_message')}")
        # The name without what the run was told (iterations, manual time).
        name = re.sub(r"/(iterations:\d+|manual_time|repeats:\d+)", "", b["run_name"])
        f = figures.setdefault(name, Figure())
        f.cpu.append(b["cpu_time"] * scale[b["time_unit"]])
        f.wall.append(b["real_time"] * scale[b["time_unit"]])
        for key, value in b.items():
            if key not in ("name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
                           "iterations", "real_time", "cpu_time", "time_unit", "family_index",
                           "per_family_instance_index", "aggregate_name", "aggregate_unit", "error_occurred",
                           "error_message") and isinstance(value, (int, float)):
                f.counters.setdefault(key, []).append(value)
    return figures


def shown(ms, unit):
    """A time in the unit, with as many decimals as it needs."""
    v = ms * {"ns": 1e6, "µs": 1e3, "ms": 1.0, "s": 1e-3}[unit]
    return f"{v:.3f}" if v < 1 else f"{v:.2f}" if v < 10 else f"{v:.1f}" if v < 100 else f"{v:.0f}"


def timed(f, unit, wall=False):
    low, high = f.range(wall)
    return f"{shown(f.median(wall), unit)} {unit} ({shown(low, unit)}–{shown(high, unit)})"


def added(with_it, without, unit):
    """What the first adds to the second: the difference of the medians, when
    their ranges do not meet; else how far apart the medians are, as noise."""
    d = with_it.median() - without.median()
    apart = with_it.range()[0] > without.range()[1] or with_it.range()[1] < without.range()[0]
    if apart:
        return f"{shown(d, unit)} {unit}"
    return f"lost in the noise (medians {shown(d, unit)} {unit} apart, ranges overlap)"


def benchmark_tables(repetitions):
    lines = []
    before = load()
    fast = run_benchmarks("BM_(NoHazard|Shutter|SlidingBlocks|PistonWave|CombAndSquares|Tracker|Cannon|JudgeTrack"
                          "|CourseCheck|Pointer|RunClockTick|HazardTick|EncodeMinuteOfPlay|ReadLargestBestRunFile"
                          "|GhostFrame|AppendLineAtTheEndOfARun)", repetitions, 0.2)
    slow = run_benchmarks("BM_(ReadMillionLineLog|StartUpWith50MBSettings|StageLoadsWith50MBSettings/1/"
                          "|OpenRleBomb)", max(3, repetitions // 2))
    two = run_benchmarks("BM_TwoCopiesWriting500KeysEach", 1)
    after = load()
    n = repetitions
    lines.append(f"### Benchmarks ({n} repetitions, interleaved; median (range); load {before:.1f}–{after:.1f})")
    lines.append("")
    lines.append("| figure | measured | target |")
    lines.append("|---|---|---|")
    hazards = [("BM_NoHazard", "no hazard"), ("BM_ShutterWhole", "stage 3 shutter, whole repaint"),
               ("BM_ShutterStrips", "stage 3 shutter, two strips"), ("BM_SlidingBlocks", "old stage 4 sliding blocks"),
               ("BM_PistonWave", "stage 4 piston wave and lifts"),
               ("BM_CombAndSquares", "stage 5 comb and roaming squares"), ("BM_Tracker", "old final stage tracker"),
               ("BM_Cannon", "final stage cannon, seesaw and lift")]
    for name, what in hazards:
        lines.append(f"| {what} (per tick, with repaint) | {timed(fast[name], 'ms')} | < 0.25 ms |")
    checks = [f for name, f in fast.items() if name.startswith("BM_CourseCheck")]
    worst = max(checks, key=lambda f: f.median())
    lines.append(f"| course check of a whole 480 × 360 course (worst of four courses) | {timed(worst, 'ms')} "
                 f"| ≤ 200 ms |")
    judge = max((f for name, f in fast.items() if name.startswith("BM_JudgeTrack")), key=lambda f: f.median())
    lines.append(f"| judging a 600 px track (slowest of three angles) | {timed(judge, 'µs')} | ≤ 5 µs |")
    lines.append("")

    lines.append("Files:")
    lines.append("")
    lines.append("| figure | measured | target |")
    lines.append("|---|---|---|")
    lines.append(f"| start-up (progress, settings, hidden mode, intro) with a 50 MB `Vexil.ini` | "
                 f"{timed(slow['BM_StartUpWith50MBSettings'], 's')} | < 1 s |")
    lines.append(f"| the first stage load after it (finds one best time among a million) | "
                 f"{timed(slow['BM_StageLoadsWith50MBSettings/1'], 's')} | |")
    bomb = slow["BM_OpenRleBomb"]
    lines.append(f"| opening a 1.2 KB RLE8 file that declares 8192 × 8192 pixels: time / memory added at peak | "
                 f"{timed(bomb, 'ms')} / {statistics.median(bomb.counters['peak added MB']):.1f} MB "
                 f"| < 1 s / < 64 MB |")
    pair = two["BM_TwoCopiesWriting500KeysEach"]
    kept = min(pair.counters.get("keys kept of 1000", [0]))
    lines.append(f"| two processes writing 500 best times each into one file at once (wall) | "
                 f"{shown(pair.median(True), 's')} s, {kept:.0f} of 1000 kept | nothing lost |")
    lines.append("")

    lines.append("Best runs:")
    lines.append("")
    lines.append("| figure | measured | target |")
    lines.append("|---|---|---|")
    rec, plain = fast["BM_PointerMoveRecording"], fast["BM_PointerMoveNotRecording"]
    lines.append(f"| a pointer move of a run (a hand's step of 2 px), recorded | {timed(rec, 'ns')} | |")
    lines.append(f"| the same move, not recorded | {timed(plain, 'ns')} | |")
    lines.append(f"| what recording adds to a pointer event | {added(rec, plain, 'ns')} | no measurable time |")
    rec, plain = fast["BM_PointerLeapRecording"], fast["BM_PointerLeapNotRecording"]
    lines.append(f"| the worst move, a leap across the window: recorded / not | {timed(rec, 'ns')} / "
                 f"{timed(plain, 'ns')}; adds {added(rec, plain, 'ns')} | |")
    rec, plain = fast["BM_RunClockTickRecording"], fast["BM_RunClockTickNotRecording"]
    lines.append(f"| a tick of the run's clock after a hand's step, recorded / not | {timed(rec, 'ns')} / "
                 f"{timed(plain, 'ns')}; adds {added(rec, plain, 'ns')} | no measurable time |")
    rec, plain = fast["BM_HazardTickRecording"], fast["BM_HazardTickNotRecording"]
    lines.append(f"| a hazard tick of the final stage (cannon, re-seeded), recorded / not | {timed(rec, 'µs')} / "
                 f"{timed(plain, 'µs')}; adds {added(rec, plain, 'µs')} | no measurable time |")
    enc = fast["BM_EncodeMinuteOfPlay"]
    lines.append(f"| writing a minute of play at its densest to a file's bytes "
                 f"({statistics.median(enc.counters['bytes']) / 1000:.0f} KB) | {timed(enc, 'ms')} | |")
    lines.append(f"| reading the largest best-run file | {timed(fast['BM_ReadLargestBestRunFile'], 'ms')} | ≤ 5 ms |")
    lines.append(f"| the ghost's position for one frame | {timed(fast['BM_GhostFrame'], 'ns')} | |")
    lines.append("")

    lines.append("The run log:")
    lines.append("")
    lines.append("| figure | measured | target |")
    lines.append("|---|---|---|")
    log = slow["BM_ReadMillionLineLog"]
    lines.append(f"| reading a log of a million lines (60 MB, 21 stages) for the statistics, CPU / wall | "
                 f"{timed(log, 'ms')} / {timed(log, 'ms', wall=True)} | ≤ 1 s |")
    lines.append(f"| resident memory the statistics of that log add at their peak (one read in a process of its "
                 f"own) | {statistics.median(log.counters['MB_added']):.1f} MB | ≤ 100 MB |")
    lines.append(f"| appending one line at the end of a run | {timed(fast['BM_AppendLineAtTheEndOfARun'], 'µs')} "
                 f"| no measurable time |")
    return lines


# ---- the game under Xvfb ---------------------------------------------------------------

def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def cpu_share(pid, seconds):
    c0, t0 = beside_bare.per_thread(pid, beside_bare.thread_cpu_ns), time.monotonic()
    time.sleep(seconds)
    used = beside_bare.grown(c0, beside_bare.per_thread(pid, beside_bare.thread_cpu_ns))
    return 100 * used / 1e9 / (time.monotonic() - t0)


def game_table(folder, work):
    lines = []
    before = load()
    with harness.x_server() as screen:
        env = dict(screen.env, QT_QPA_PLATFORM="xcb")
        log = open(os.path.join(work, "ticks.log"), "w")
        p = subprocess.Popen([os.path.join(folder, "vexil")], cwd=folder, stderr=log,
                             env=dict(env, VEXIL_TICK_LOG="1"))
        win = screen.wait_window(harness.GAME_CAPTION)
        screen.wait_still(harness.client_box(screen, win))
        screen.focus(win)

        # A hazard stage loaded, nothing else happening.
        screen.xdo("key", "shift+F5")
        screen.wait_window("ステージ5$")
        time.sleep(1.0)
        screen.xdo("mousemove", 5, 5)
        idle = cpu_share(p.pid, 10)

        # A countdown on new stage 1, then 12 s of a run held still on the start.
        screen.xdo("key", "shift+F1")
        win = screen.wait_window("ステージ1$")
        pic = harness.read_bmp(os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp"))
        origin = harness.find_course(screen, pic, win)
        x0, y0 = harness.route(pic)[0]
        harness.move_to(screen, origin[0] + x0, origin[1] + y0)
        screen.xdo("mousedown", 1)
        countdown = cpu_share(p.pid, 2.8)
        time.sleep(12.5)
        screen.xdo("mouseup", 1)
        time.sleep(0.5)

        # Every stage loaded once.
        for key in [f"ctrl+F{i}" for i in range(1, 6)] + [f"shift+F{i}" for i in range(1, 7)]:
            screen.xdo("key", key)
            time.sleep(0.4)
        time.sleep(1.0)
        rss = rss_mb(p.pid)
        p.kill()
        p.wait()
        log.close()
    after = load()

    ticks = {1: [], 2: []}
    for line in open(os.path.join(work, "ticks.log")):
        if line.startswith("vexil: tick"):
            _, _, timer, ms = line.split()
            ticks[int(timer)].append(float(ms))
    lines.append(f"### The game under Xvfb (load {before:.1f}–{after:.1f})")
    lines.append("")
    lines.append("| figure | measured | target |")
    lines.append("|---|---|---|")
    lines.append(f"| CPU, hazard stage (stage 5) loaded and idle, 10 s | {idle:.1f} % of one core | < 3 % |")
    lines.append(f"| CPU, during a countdown | {countdown:.1f} % of one core | < 3 % |")
    lines.append(f"| resident memory after loading all eleven stages | {rss:.1f} MB | < 80 MB |")
    for timer, name in ((1, "run clock"), (2, "hazard clock")):
        times = ticks[timer]
        # Runs of ticks 50 ms apart: the run clock's from the held run, the
        # hazard clock's from stage 5 loaded and idle. The first 5 are skipped.
        gaps = [b - a for a, b in zip(times, times[1:])][5:205]
        within = sum(1 for g in gaps if abs(g - 50) <= 5)
        share = 100 * within / max(1, len(gaps))
        lines.append(f"| {name} ticks within 5 ms of 50 ms ({len(gaps)} ticks; mean "
                     f"{statistics.mean(gaps) if gaps else 0:.2f} ms, worst {max(gaps) if gaps else 0:.1f} ms) "
                     f"| {share:.1f} % | ≥ 95 % |")
    return lines


# ---- ./run --------------------------------------------------------------------------------

def run_table():
    run = os.path.join(ROOT, "run")
    subprocess.run([run, "--version"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    before = load()
    times = []
    for _ in range(10):
        t0 = time.monotonic()
        subprocess.run([run, "--version"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        times.append(time.monotonic() - t0)
    after = load()
    return [f"A no-op `./run --version` (nothing to rebuild; 10 times, load {before:.1f}–{after:.1f}): median "
            f"{statistics.median(times):.2f} s ({min(times):.2f}–{max(times):.2f} s); target ≤ 1 s."]


# ---- the command line -------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repetitions", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=7, help="alternating rounds beside the bare window")
    parser.add_argument("--skip", default="", help="groups to leave out: benchmarks, game, beside, run")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    build()
    out = []
    if "benchmarks" not in skip:
        out += benchmark_tables(args.repetitions) + [""]
    work = tempfile.mkdtemp(prefix="zorvak-perf-")
    try:
        if "game" not in skip:
            folder = os.path.join(work, "game")
            os.makedirs(folder)
            harness.copy_program(os.path.join(ROOT, "build", "bin", "vexil"), folder)
            with open(os.path.join(folder, "Vexil.ini"), "wb") as f:
                f.write(beside_bare.UNLOCKED)
            out += game_table(folder, work) + [""]
        if "beside" not in skip:
            print("\n".join(out), flush=True)
            out = []
            beside_bare.main_with([f"--rounds={args.rounds}"])
            print()
        if "run" not in skip:
            out += run_table()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\n".join(out))


if __name__ == "__main__":
    main()
