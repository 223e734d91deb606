#!/usr/bin/env python3
"""The worst a small best-run file can make the verifier do.

Writes hostile best-run files for the built-in stages (each at most the size the
reader accepts, so "small": under 2.3 MB) and runs `coursecheck --verify` on
each, one process per file, reading the wall time, the CPU time and the peak
resident memory of that process from the kernel (wait4). The files:

  bomb        stage 3, the course as shown at the press packed to 1.9 MB of
              zlib data that unpacks to 2 GB (the header says the course area)
  cannon      final stage, the largest number of events the reader takes, all
              hazard ticks of the cannon, before a track of 20000 points
  long-run    stage 4, a run that stands on the start area through a
              countdown and the whole time limit (75 s), every clock and hazard
              tick listed, 20000 points
  shutter-long  stage 3, the same through its whole limit (45 s) with the
              shutter repainted whole at every tick, and the course at the
              press shown as its difference (played beside the bare picture
              until "Go!")
  leaps       stage 1, 20000 points, each a leap across the start area
  diff-noise  stage 3, 2 MB of incompressible bytes as the shown course

    python3 tools/perf/verify_worst.py [--coursecheck build/bin/coursecheck] [--runs 3] [--keep DIR]

Prints one line per file (the slowest of the runs) and the worst of all.
"""
import argparse
import bisect
import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "fuzz"))
from harness import read_bmp  # noqa: E402
from make_corpus import leb128, zigzag  # noqa: E402

NO_MOMENT = 0xFFFFFFFF
MAX_WORLD = 2 * 1024 * 1024
STATE_BYTES = 160


def course_sum(resource_number):
    """SHA-256 of the picture as the game takes it: width, height, then RGB rows."""
    pic = read_bmp(os.path.join(ROOT, "assets", "courses", f"{resource_number}.bmp"))
    h = hashlib.sha256(struct.pack("<II", len(pic[0]), len(pic)))
    for row in pic:
        h.update(bytes(v for c in row for v in c))
    return h.digest()


def packed(points):
    out, before = bytearray(), (0, 0, 0)
    for p in points:
        out += leb128(p[0] - before[0]) + leb128(zigzag(p[1] - before[1])) + leb128(zigzag(p[2] - before[2]))
        before = p
    return bytes(out)


def header(version, key, course, go_ms, end_ms, end_at, count, moments=None):
    key_bytes = key.encode("utf-8")
    yellow, green, go = moments or (go_ms // 3, 2 * go_ms // 3, go_ms)
    return struct.pack("<4sHH32sIqIIIIBBhhI", b"ZVXR", version, len(key_bytes), course, (end_ms - go) // 10,
                       1_700_000_000_123, yellow, green, go, end_ms, 1, 0, end_at[0], end_at[1],
                       count) + key_bytes


def world(routine, events, diff=b"", area=(0, 0), seeded=False, time_of_day=None):
    """The world part: no cut, the hazards' state all zero, the shown
    difference as given, the events as (kind, ms, points before)."""
    w = struct.pack("<BhhBH", 0, 0, 0, routine, STATE_BYTES) + bytes(STATE_BYTES)
    if time_of_day is not None:
        w += struct.pack("<I", time_of_day)
    w += struct.pack("<HHI", area[0], area[1], len(diff)) + diff + struct.pack("<I", len(events))
    ms_before = points_before = 0
    for kind, ms, count in events:
        w += bytes([kind]) + leb128(ms - ms_before) + leb128(count - points_before)
        if kind == 2 and seeded and time_of_day is None:
            w += struct.pack("<I", 0x47000000 + ms)
        ms_before, points_before = ms, count
    return w


def best_run(version, key, course, points, go_ms, end_ms, wld=None, moments=None):
    body = header(version, key, course, go_ms, end_ms, points[-1][1:], len(points), moments)
    if version == 1:
        body += b"".join(struct.pack("<Ihh", *p) for p in points)
    else:
        body += struct.pack("<I", len(packed(points))) + packed(points)
        body += struct.pack("<I", len(wld)) + wld
    return body + struct.pack("<I", zlib.crc32(body))


def standing_run(limit_ms, first, spread):
    """A countdown at the normal speed, then the whole limit and a fifth of a
    second: 20000 points wandering over a small box of the start area from
    `first` (x, y) by `spread` (dx, dy), and every clock tick and hazard tick
    listed. Returns the points, "Go!", the end and the events."""
    go, end = 3000, 3000 + limit_ms + 200
    points = [(0, *first)] + [(1 + i * (end - 1) // 19999, first[0] + i % spread[0], first[1] + i % spread[1])
                              for i in range(19999)]
    ev = [(1, go + 50 * k, 0) for k in range(1, (end - go) // 50 + 1)] + [(2, 50 * k, 0) for k in range(1, end // 50 + 1)]
    ev.append((0, go, 0))
    ev.sort(key=lambda e: (e[1], e[0]))
    ms_points = [p[0] for p in points]
    return points, go, end, [(kind, ms, max(1, bisect.bisect_right(ms_points, ms))) for kind, ms, _ in ev]


def bomb(version):
    """The shown course: a qCompress header naming the course area's size, then
    zlib data of two thousand million zero bytes."""
    z = zlib.compressobj(9)
    chunk = bytes(1 << 24)
    out = [struct.pack(">I", 480 * 360 * 4)]
    size = 4
    for _ in range(2_000_000_000 // len(chunk)):
        part = z.compress(chunk)
        out.append(part)
        size += len(part)
        if size > MAX_WORLD - 4096:
            break
    out.append(z.flush())
    return b"".join(out)


def files(version):
    """(name, bytes) of every hostile file; version 3 or 4 for those with a world."""
    tod = 43_200_000 if version >= 4 else None
    stage1, stage3, final = course_sum(21), course_sum(23), course_sum(26)
    track3 = [(0, 30, 30), (3000, 31, 30), (3100, 32, 30)]
    yield "bomb", best_run(version, "ステージ3", stage3, track3, 3000, 3100,
                           world(3, [(0, 3000, 2)], bomb(version), (480, 360), time_of_day=tod))
    rng = random.Random(1)
    yield "diff-noise", best_run(version, "ステージ3", stage3, track3, 3000, 3100,
                                 world(3, [(0, 3000, 2)], struct.pack(">I", 480 * 360 * 4)
                                       + rng.randbytes(MAX_WORLD - 4096), (480, 360), time_of_day=tod))
    # The final stage's start area is x 420..466, y 306..348.
    wiggle = [(i * 90, 440 + (i % 9), 320 + (i % 7)) for i in range(20000)]
    events = [(2, 50 * (k + 1), 1) for k in range(16384)]
    yield "cannon", best_run(version, "ファイナルステージ", final, wiggle, 3000, wiggle[-1][0],
                             world(6, events, seeded=True, time_of_day=tod))
    # A countdown at the normal speed, then stage 4's whole limit (75 s): every
    # clock tick and hazard tick listed, 20000 points on the start area (x
    # 12..50, y 12..48), where no hazard reaches.
    points, go, end, ev = standing_run(75_000, (25, 25), (9, 7))
    yield "long-run", best_run(version, "ステージ4", course_sum(24), points, go, end,
                               world(4, ev, time_of_day=tod), moments=(1000, 2000, go))
    # Stage 3 through its whole limit, on its start area (x 14..58, y 14..50),
    # left of the shutter, which repaints all of itself at every tick.
    points, go, end, ev = standing_run(45_000, (40, 16), (15, 14))
    # As shown at the press: the shutter black right of x = 100 but for its
    # band at the top (the difference of black from the picture is the
    # picture's own colour, as RGB32 bytes: blue, green, red, 0).
    pic = read_bmp(os.path.join(ROOT, "assets", "courses", "23.bmp"))
    diff = bytearray(480 * 360 * 4)
    for y in range(64, 360):
        for x in range(100, 480):
            r, g, b = pic[y][x]
            diff[4 * (480 * y + x):4 * (480 * y + x) + 4] = bytes((b, g, r, 0))
    shown = struct.pack(">I", len(diff)) + zlib.compress(bytes(diff), 9)
    yield "shutter-long", best_run(version, "ステージ3", stage3, points, go, end,
                                   world(3, ev, shown, (480, 360), time_of_day=tod), moments=(1000, 2000, go))
    # Stage 1's start area is x 16..84, y 286..344.
    leaps = [(i * 6, 20 if i % 2 else 80, 290 + (i * 13) % 50) for i in range(20000)]
    yield "leaps", best_run(1, "ステージ1", stage1, leaps, 3000, leaps[-1][0])


# Runs a program and prints its exit code, wall and CPU seconds and peak
# memory (KB).
# It runs in a small Python of its own: a process's peak memory counts the
# memory of the process it was forked from, so a program forked from this
# script would be charged for the script's.
LAUNCHER = """
import os, sys, time
start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
sys.stderr.write("launcher: %d %.6f %.6f %d\\n" % (os.waitstatus_to_exitcode(status), time.monotonic() - start,
                                                    usage.ru_utime + usage.ru_stime, usage.ru_maxrss))
"""


def measure(coursecheck, path):
    done = subprocess.run([sys.executable, "-c", LAUNCHER, coursecheck, "--verify", path], capture_output=True,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    out = done.stdout.decode("utf-8", "replace").strip()
    code, wall, cpu, kb = done.stderr.decode().rsplit("launcher: ", 1)[1].split()
    return float(wall), float(cpu), int(kb) / 1024.0, int(code), out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--coursecheck", default=os.path.join(ROOT, "build", "bin", "coursecheck"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--version", type=int, default=3, help="best-run file version of the files with a world")
    parser.add_argument("--keep", help="a folder to keep the files in")
    args = parser.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="verify_worst.")
    os.makedirs(folder, exist_ok=True)
    # The baseline: what coursecheck costs on a file it refuses unread.
    empty = os.path.join(folder, "empty.vxr")
    open(empty, "wb").close()
    base = min(measure(args.coursecheck, empty)[2] for _ in range(args.runs))
    print(f"{args.coursecheck}: peak memory of a run on an empty file: {base:.1f} MB")
    worst = None
    for name, data in files(args.version):
        path = os.path.join(folder, name + ".vxr")
        with open(path, "wb") as f:
            f.write(data)
        runs = [measure(args.coursecheck, path) for _ in range(args.runs)]
        wall, cpu, rss, code, out = max(runs)
        verdict = out.splitlines()[-1] if out else ""
        verdict = verdict.split(": ", 1)[1] if ": " in verdict else verdict
        print(f"{name:11s} {len(data) / 1e6:5.2f} MB  wall {wall:7.3f} s  cpu {cpu:7.3f} s  "
              f"peak {rss:8.1f} MB (+{rss - base:.1f})  exit {code}  {verdict[:90]}")
        if worst is None or wall > worst[1]:
            worst = (name, wall, rss - base)
    print(f"worst: {worst[0]}, {worst[1]:.3f} s, {worst[2]:.1f} MB above the baseline")


if __name__ == "__main__":
    main()
