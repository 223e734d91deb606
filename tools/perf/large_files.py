#!/usr/bin/env python3
"""Measures what files of the largest shapes cost the window, on the real game.

  tools/perf/large_files.py [vexil binary] [--only statistics|runs|settings]

Runs the game (default build/bin/vexil, a release build) under Xvfb from a copy
in a temporary folder and reads its CPU time and memory from /proc:

- statistics: a Runs.csv of a million runs of a million different courses
  (63 MB); the time from Ctrl+T to the statistics window on screen, the game's
  resident memory before and after, and its peak;
- runs: with that log and the statistics window open, the CPU time of the game
  for each new run (held on the start of new-series stage 1 through the
  countdown, then moved onto the nearest wall: a short failure with its burst), three runs
  with the window open and three with it closed, in turn;
- settings: a Vexil.ini just under the largest size the game reads (64 MiB),
  new-series stage 3 loaded (its shutter keeps the hazard clock ticking every
  50 ms, and VEXIL_TICK_LOG=1 timestamps each tick), then 記録 → 失敗の場所を表示
  switched with Ctrl+F five times, each change waited for on disk; the longest
  the window stood still is the longest gap between two ticks less their 50 ms.
"""
import argparse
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
STATISTICS_CAPTION = "^成績 - Zorvak$"
ALL_UNLOCKED = (b"[Settei]\r\nCleared=B5FW6GUA\r\nNSCleared=18DA64\r\nCursor=0\r\nSound=0\r\nCircle=0\r\n"
                b"CountSpeed=2\r\n")
LOG_LINES = 1_000_000
MAX_SETTINGS_BYTES = 64 * 1024 * 1024


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def memory_mb(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) / 1024
    return 0.0


def new_stage_1():
    """New-series stage 1's course picture, by either of the names it has had."""
    for name in ("new-stage-1.bmp", "21.bmp"):
        path = os.path.join(ROOT, "assets", "courses", name)
        if os.path.exists(path):
            return path
    raise SystemExit("new-series stage 1's picture is not in assets/courses")


def write_million_stage_log(path):
    with open(path, "wb") as f:
        f.write(b"when,stage,outcome,seconds,x,y\n")
        chunk = []
        for i in range(LOG_LINES):
            outcome = (b"clear", b"wall", b"hazard", b"release", b"timeout")[i % 5]
            chunk.append(b"2025-03-01T21:%02d:%02d,/home/player/courses/%07d.bmp,%s,%d.%02d,%d,%d\n"
                         % (i // 60 % 60, i % 60, i, outcome, 3 + i % 50, i % 100, i % 480, i % 360))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def settle_cpu(pid, quiet=0.4, timeout=60):
    """Waits until the process has used no CPU for `quiet` seconds; returns its
    CPU time then and the moment it last used any."""
    last, since, end = cpu_seconds(pid), time.monotonic(), time.monotonic() + timeout
    while time.monotonic() < end:
        time.sleep(0.02)
        now = cpu_seconds(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
    return last, since


def log_lines(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


def wall_near(pic, point):
    """The wall pixel nearest to point, at least 10 pixels inside the course."""
    start, goal, path = harness.legend(pic)
    walls = ((x, y) for y in range(10, 350) for x in range(10, 470) if pic[y][x] not in (start, goal, path))
    return min(walls, key=lambda p: (p[0] - point[0]) ** 2 + (p[1] - point[1]) ** 2)


def short_run(screen, origin, start, wall, pid, log, lines):
    """One run that touches a wall just after "Go!": its CPU time, burst and window included."""
    before = settle_cpu(pid)[0]
    harness.hold_on_start(screen, origin, start)
    screen.xdo("mousemove", origin[0] + wall[0], origin[1] + wall[1])
    harness.wait_until(lambda: os.path.getsize(log) > lines[0], 60, 0.05, "the run's line")
    screen.xdo("mouseup", 1)
    lines[0] = os.path.getsize(log)
    return settle_cpu(pid)[0] - before


def statistics_and_runs(vexil, work, only):
    folder = os.path.join(work, "statistics")
    os.makedirs(folder)
    harness.copy_program(vexil, folder)
    with open(os.path.join(folder, "Vexil.ini"), "wb") as f:
        f.write(ALL_UNLOCKED)
    log = os.path.join(folder, "Runs.csv")
    write_million_stage_log(log)
    rows = []
    pic = harness.read_bmp(new_stage_1())
    points = harness.route(pic)
    wall = wall_near(pic, points[0])
    with harness.x_server(2200, 1200) as screen, harness.game(screen, folder) as game:
        pid = game.proc.pid
        settle_cpu(pid)
        win = harness.load_stage(screen, "shift+F1", "ステージ1$")
        origin = harness.find_course(screen, pic, win)
        cpu_before, _ = settle_cpu(pid)
        rss_before = memory_mb(pid, "VmRSS")
        t0 = time.monotonic()
        screen.xdo("key", "ctrl+t")
        stats_window = screen.wait_window(STATISTICS_CAPTION, timeout=120)
        shown = time.monotonic() - t0
        cpu_done, done = settle_cpu(pid)
        filled = done - t0
        rss_after, peak = memory_mb(pid, "VmRSS"), memory_mb(pid, "VmHWM")
        rows.append(("statistics over a log of 1,000,000 different stages (63 MB): Ctrl+T to the window shown "
                     "and filled (the game idle again) / its CPU time / the window first mapped",
                     f"{filled:.2f} s / {cpu_done - cpu_before:.2f} s / {shown:.2f} s"))
        rows.append(("resident memory of the game before / after opening it / peak",
                     f"{rss_before:.0f} / {rss_after:.0f} / {peak:.0f} MB"))
        if only == "statistics":
            return rows
        # The statistics window beside the game's, so the runs are played on the course.
        screen.xdo("windowmove", stats_window, 1250, 0)
        screen.focus(win)
        lines = [os.path.getsize(log)]
        opened, closed = [], []
        for _ in range(3):
            opened.append(short_run(screen, origin, points[0], wall, pid, log, lines))
        screen.focus(stats_window)
        screen.xdo("key", "Escape")
        screen.xdo("windowclose", stats_window)
        screen.wait_gone(STATISTICS_CAPTION)
        screen.focus(win)
        for _ in range(3):
            closed.append(short_run(screen, origin, points[0], wall, pid, log, lines))
        print("CPU per run, window open:", ", ".join(f"{v:.2f}" for v in opened),
              "closed:", ", ".join(f"{v:.2f}" for v in closed))
        rows.append(("CPU of a new run (a wall touched after \"Go!\", with its burst) with the statistics window open / closed "
                     "(median of 3)",
                     f"{statistics.median(opened) * 1000:.0f} / {statistics.median(closed) * 1000:.0f} ms"))
    return rows


def settings_file(path):
    """Best times of courses up to just under the size bound, the game's own keys
    first, ShowFailure among them (each switch changes one byte)."""
    head = ALL_UNLOCKED + b"[Replay]\r\nShowFailure=1\r\n[HighScore]\r\n"
    with open(path, "wb") as f:
        f.write(head)
        size, i, chunk = len(head), 0, []
        while True:
            line = b"/home/player/courses/course%07d.bmp= %d\r\n" % (i, 1000 + i % 9000)
            if size + len(line) > MAX_SETTINGS_BYTES - 4096:
                break
            chunk.append(line)
            size += len(line)
            i += 1
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def tick_times(log_path):
    times = []
    for line in open(log_path, errors="replace"):
        parts = line.split()
        if len(parts) == 4 and parts[0] == "vexil:" and parts[1] == "tick" and parts[2] == "2":
            times.append(float(parts[3]))
    return times


def settings_stall(vexil, work):
    folder = os.path.join(work, "settings")
    os.makedirs(folder)
    harness.copy_program(vexil, folder)
    ini = os.path.join(folder, "Vexil.ini")
    settings_file(ini)
    size = os.path.getsize(ini)
    stalls = []
    with harness.x_server() as screen, harness.game(screen, folder, env={"VEXIL_TICK_LOG": "1"}) as game:
        settle_cpu(game.proc.pid)
        harness.load_stage(screen, "shift+F3", "ステージ3$")
        time.sleep(1.0)
        for i in range(5):
            want = b"ShowFailure=0" if i % 2 == 0 else b"ShowFailure=1"
            mark = time.monotonic()
            ticks_before = len(tick_times(game.log_path))
            screen.xdo("key", "ctrl+f")

            def stored():
                with open(ini, "rb") as f:
                    return want in f.read(200)
            harness.wait_until(stored, 60, 0.05, "the change on disk")
            time.sleep(1.0)
            ticks = tick_times(game.log_path)[max(0, ticks_before - 1):]
            gaps = [b - a for a, b in zip(ticks, ticks[1:])]
            stalls.append(max(gaps) - 50.0 if gaps else float("nan"))
            print(f"change {i + 1}: on disk after {time.monotonic() - mark - 1.0:.2f} s, "
                  f"longest tick gap {max(gaps):.1f} ms" if gaps else "no ticks")
    return [(f"a settings change with a {size / 1048576:.1f} MiB Vexil.ini: the window stood still at most "
             f"(worst of 5)", f"{max(stalls):.0f} ms")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vexil", nargs="?", default=os.path.join(ROOT, "build", "bin", "vexil"))
    parser.add_argument("--only", choices=("statistics", "runs", "settings"))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zorvak-large-")
    rows = []
    try:
        if args.only in (None, "statistics", "runs"):
            rows += statistics_and_runs(args.vexil, work, args.only)
        if args.only in (None, "settings"):
            rows += settings_stall(args.vexil, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("| figure | measured |")
    print("|---|---|")
    for name, value in rows:
        print(f"| {name} | {value} |")


if __name__ == "__main__":
    main()
