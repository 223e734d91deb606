#!/usr/bin/env python3
"""Measures the game's performance figures and prints them as a Markdown table.

  tools/perf/perf.py

Builds a release tree (build/) and the benchmarks (build-bench/), then runs the
real game under Xvfb from a copy in a temporary folder, with every stage
unlocked, and reads the process's CPU time and memory from /proc:

- per-tick cost of each hazard routine with its repaint (bench/bench_hazards);
- CPU used with a hazard stage loaded and idle, and during a countdown;
- start-up to the first frame on screen;
- resident memory after loading all eleven stages;
- the spacing of the run clock and hazard clock ticks over 200 ticks;
- the cost of judging a 600 px track (bench/bench_run.cpp);
- CPU used during a run while the pointer moves about a thousand times a second,
  in turn with a bare Qt window under the same load (bench/bare_window.cpp).
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def build():
    for args in (["-B", "build", "-DCMAKE_BUILD_TYPE=Release"],
                 ["-B", "build-bench", "-DCMAKE_BUILD_TYPE=Release", "-DZORVAK_BENCH=ON"]):
        subprocess.run(["cmake", "-S", ROOT, *args], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "build", "--target", "vexil", "-j2"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "build-bench", "--target", "zorvak_bench", "zorvak_bare_window", "-j2"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def hazard_bench():
    out = subprocess.run([os.path.join(ROOT, "build-bench", "bin", "zorvak_bench"), "--benchmark_filter=BM_(NoHazard|Shutter|SlidingBlocks|PistonWave|Comb|Tracker|Cannon)",
                          "--benchmark_format=json", "--benchmark_min_time=0.2"],
                         capture_output=True, text=True, check=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    rows = []
    for b in json.loads(out)["benchmarks"]:
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
        rows.append((b["name"], b["cpu_time"] * scale))
    return rows


def track_bench():
    """CPU time in microseconds of judging the slowest of three ~600 px tracks."""
    out = subprocess.run([os.path.join(ROOT, "build-bench", "bin", "zorvak_bench"),
                          "--benchmark_filter=BM_JudgeTrack", "--benchmark_format=json",
                          "--benchmark_min_time=0.2"],
                         capture_output=True, text=True, check=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}
    return max(b["cpu_time"] * scale[b["time_unit"]] for b in json.loads(out)["benchmarks"])


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def cpu_share(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def wide_course(path):
    """A course with a wide path: start box on the left, goal box on the right,
    path colour over most of the picture; the header of new-series stage 1."""
    pic = harness.read_bmp(os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp"))
    start, goal, way = harness.legend(pic)
    wall = (1, 2, 3)
    rows = [[wall] * 480 for _ in range(360)]

    def box(x1, y1, x2, y2, c):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                rows[y][x] = c

    box(10, 150, 40, 210, start)
    box(41, 20, 440, 340, way)
    box(441, 150, 470, 210, goal)
    for x, y in ((0, 0), (1, 0), (2, 0), (479, 0), (0, 359), (479, 359)):
        rows[y][x] = pic[y][x]
    harness.write_bmp(path, rows)


def pointer_chain(origin, seconds, rate):
    """xdotool arguments that move the pointer `rate` times a second for
    `seconds` between random points of the area 60..420 × 40..320 from origin
    (the same points every time)."""
    import random
    rnd = random.Random(1)
    chain = []
    for _ in range(seconds * rate):
        chain += ["mousemove", origin[0] + rnd.randint(60, 420), origin[1] + rnd.randint(40, 320),
                  "sleep", f"{1 / rate:.4f}"]
    return chain


def loaded_share(screen, pid, chain):
    """Sends the moves in one xdotool call; returns (CPU percent of one core used
    by pid meanwhile, events a second actually sent)."""
    c0, t0 = cpu_seconds(pid), time.monotonic()
    screen.xdo(*chain)
    elapsed = time.monotonic() - t0
    return 100 * (cpu_seconds(pid) - c0) / elapsed, (len(chain) // 5) / elapsed


def pointer_load(screen, folder, seconds=10, rate=1000):
    """CPU share of the game during a run on a wide path while the pointer is
    moved `rate` times a second for `seconds` (moves between random points of
    the path, so every event walks a track of up to 500 px).
    Returns (CPU percent of one core, events a second actually sent)."""
    wide_course(os.path.join(folder, "0wide.bmp"))
    env = dict(screen.env, QT_QPA_PLATFORM="xcb")
    p = subprocess.Popen([os.path.join(folder, "vexil")], cwd=folder, env=env, stderr=subprocess.DEVNULL)
    try:
        win = screen.wait_window(harness.GAME_CAPTION)
        screen.wait_still(harness.client_box(screen, win))
        screen.focus(win)
        screen.xdo("key", "ctrl+o")
        screen.wait_window(harness.CHOOSER_CAPTION, timeout=10)
        time.sleep(0.5)
        screen.xdo("key", "Return")  # the first file: 0wide.bmp
        win = screen.wait_window("0wide.bmp$", timeout=10)
        pic = harness.read_bmp(os.path.join(folder, "0wide.bmp"))
        origin = harness.find_course(screen, pic, win)
        harness.hold_on_start(screen, origin, (25, 180))
        share, sent = loaded_share(screen, p.pid, pointer_chain(origin, seconds, rate))
        running = harness.clock_shows_digits(screen, origin)
        screen.xdo("mouseup", 1)
        if not running:
            raise SystemExit("the run ended during the pointer load")
        return share, sent
    finally:
        p.kill()
        p.wait()


def bare_pointer_load(screen, seconds=10, rate=1000):
    """The same load on a bare Qt window (bench/bare_window.cpp) with the button
    held: what the toolkit alone costs on this machine."""
    env = dict(screen.env, QT_QPA_PLATFORM="xcb")
    p = subprocess.Popen([os.path.join(ROOT, "build-bench", "bin", "zorvak_bare_window")], env=env,
                         stderr=subprocess.DEVNULL)
    try:
        win = screen.wait_window("Zorvak bare window")
        box = harness.client_box(screen, win)
        screen.wait_still(box)
        origin = (box[0], box[1])
        screen.xdo("mousemove", origin[0] + 25, origin[1] + 180)
        screen.xdo("mousedown", 1)
        time.sleep(0.5)
        share, sent = loaded_share(screen, p.pid, pointer_chain(origin, seconds, rate))
        screen.xdo("mouseup", 1)
        return share, sent
    finally:
        p.kill()
        p.wait()


def pointer_figures(screen, folder, rounds=3):
    """The game and the bare window in turn, `rounds` times each; the medians."""
    game, bare = [], []
    for _ in range(rounds):
        game.append(pointer_load(screen, folder))
        bare.append(bare_pointer_load(screen))
    med = lambda rows, i: statistics.median(r[i] for r in rows)  # noqa: E731
    return (med(game, 0), med(game, 1), min(r[0] for r in game), max(r[0] for r in game),
            med(bare, 0), med(bare, 1))


def main():
    build()
    bench = hazard_bench()
    track_us = track_bench()
    vexil = os.path.join(ROOT, "build", "bin", "vexil")
    work = tempfile.mkdtemp(prefix="zorvak-perf-")
    folder = os.path.join(work, "game")
    os.makedirs(folder)
    shutil.copy2(vexil, folder)
    with open(os.path.join(folder, "Vexil.ini"), "wb") as f:
        f.write(b"[Settei]\r\nCleared=B5FW6GUA\r\nNSCleared=18DA64\r\n")
    try:
        with harness.x_server() as screen:
            measure(screen, folder, work, bench)
            pointer = pointer_figures(screen, folder)
        print(f"| judging a 600 px track (slowest of three angles) | {track_us:.2f} µs | ≤ 5 µs |")
        game, game_rate, low, high, bare, bare_rate = pointer
        print(f"| CPU, a run with {game_rate:.0f} pointer events a second for 10 s (median of 3, range "
              f"{low:.1f}–{high:.1f} %) | {game:.1f} % of one core | < 5 % |")
        print(f"| CPU, a bare Qt window under the same load ({bare_rate:.0f} events a second, median of 3) "
              f"| {bare:.1f} % of one core | |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def measure(screen, folder, work, bench):
    env = dict(screen.env, QT_QPA_PLATFORM="xcb")
    starts = []
    for _ in range(5):
        p = subprocess.Popen([os.path.join(folder, "vexil")], cwd=folder, stderr=subprocess.PIPE, text=True,
                             env=dict(env, VEXIL_STARTUP_TIME="1"))
        line = p.stderr.readline()
        while line and "first frame" not in line:
            line = p.stderr.readline()
        starts.append(float(line.split("first frame")[1].split()[0]))
        p.kill()
        p.wait()

    log = open(os.path.join(work, "ticks.log"), "w")
    p = subprocess.Popen([os.path.join(folder, "vexil")], cwd=folder, stderr=log, env=dict(env, VEXIL_TICK_LOG="1"))
    win = screen.wait_window(harness.GAME_CAPTION)
    screen.wait_still(harness.client_box(screen, win))
    screen.focus(win)

    # A hazard stage loaded, nothing else happening.
    screen.xdo("key", "shift+F5")
    win = screen.wait_window("ステージ5$")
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
    time.sleep(0.5)
    t_run = time.monotonic()
    time.sleep(12)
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

    ticks = {1: [], 2: []}
    for line in open(os.path.join(work, "ticks.log")):
        if line.startswith("vexil: tick"):
            _, _, timer, ms = line.split()
            ticks[int(timer)].append(float(ms))
    spacing = {}
    for timer, times in ticks.items():
        gaps = [b - a for a, b in zip(times, times[1:])]
        # The run clock: 200 ticks of the held run. The hazard clock runs only
        # on a stage with hazards: 200 ticks of stage 5 loaded and idle.
        gaps = gaps[5:205]
        within = sum(1 for g in gaps if abs(g - 50) <= 5)
        spacing[timer] = (100 * within / max(1, len(gaps)), len(gaps),
                          statistics.mean(gaps) if gaps else 0, max(gaps) if gaps else 0)

    print("| figure | measured | target |")
    print("|---|---|---|")
    for name, ms in bench:
        print(f"| {name} (per tick, with repaint) | {ms:.3f} ms | < 0.25 ms |")
    print(f"| CPU, hazard stage loaded and idle | {idle:.1f} % of one core | < 3 % |")
    print(f"| CPU, during a countdown | {countdown:.1f} % of one core | < 3 % |")
    print(f"| start-up to first frame (median of 5) | {statistics.median(starts):.0f} ms | < 500 ms |")
    print(f"| resident memory after loading all eleven stages | {rss:.1f} MB | < 80 MB |")
    for timer, name in ((1, "run clock"), (2, "hazard clock")):
        share, n, mean, worst = spacing[timer]
        print(f"| {name} ticks within 5 ms of 50 ms ({n} ticks; mean {mean:.2f} ms, worst {worst:.1f} ms)"
              f" | {share:.1f} % | ≥ 95 % |")


if __name__ == "__main__":
    main()
