#!/usr/bin/env python3
"""A stage's best run with real X input: kept on disk, replayed, raced.

Clears new-series stage 1 along a route computed from the course picture, then
finds the stage's best-run file in Replays/ beside Vexil.ini and reads it as
the README describes the format (key, time, CRC-32, track inside the window);
`coursecheck --verify` finds it genuine.
Ctrl+R replays it: successive screen grabs must show the replay's marker (a
white ring) moving forward along the recorded track, and the course must come
back when it ends. Then Ctrl+G ticks the ghost and a second run shows the
ghost's cyan ring on the path while the player waits on the start area.
"""
from harness import (answer_clear_messages, answer_dialogs_until, check, client_box, find_course, follow, game, go_shown,
                     hold_on_start, load_stage, move_to, read_bmp, read_ini, route, run_scenario,
                     shot_path, verify_best_run, wait_until, x_server)
import math
import os
import struct
import time
import zlib

HEADER = "<4sHH32sIqIIIIBxhhI"  # 78 bytes, then the key, the points, (versions 2, 3) the world, the CRC-32


def varint(data, at):
    """An unsigned LEB128 number at `at`: (value, offset after it)."""
    value = shift = 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def unpack_points(data, at, count):
    """Version 3's points: each as its steps from the one before (time, then x
    and y with the sign in the lowest bit)."""
    points, ms, x, y = [], 0, 0, 0
    for _ in range(count):
        step, at = varint(data, at)
        ms += step
        step, at = varint(data, at)
        x += (step >> 1) ^ -(step & 1)
        step, at = varint(data, at)
        y += (step >> 1) ^ -(step & 1)
        points.append((ms, x, y))
    return points, at


def read_best_run(path):
    data = open(path, "rb").read()
    (magic, version, key_bytes, _course, hundredths, _date, _yellow, _green, go, end, how, end_x, end_y,
     count) = struct.unpack_from(HEADER, data, 0)
    check(magic == b"ZVXR" and version in (1, 2, 3, 4), f"best-run file header {magic!r} {version}")
    key_end = struct.calcsize(HEADER) + key_bytes
    if version >= 3:
        packed = struct.unpack_from("<I", data, key_end)[0]
        points, after = unpack_points(data, key_end + 4, count)
        check(after == key_end + 4 + packed, "the packed points fill their bytes")
        points_end = after
    else:
        points = [struct.unpack_from("<Ihh", data, key_end + 8 * i) for i in range(count)]
        points_end = key_end + 8 * count
    # From version 2 the run's world follows the points: its size, then its bytes.
    world = 4 + struct.unpack_from("<I", data, points_end)[0] if version >= 2 else 0
    size = points_end + world + 4
    check(len(data) == size, f"best-run file of {len(data)} bytes, expected {size}")
    check(struct.unpack_from("<I", data, size - 4)[0] == zlib.crc32(data[:size - 4]), "CRC-32 of the best run")
    key = data[78:key_end].decode("utf-8")
    return dict(key=key, hundredths=hundredths, go=go, end=end, how=how, end_point=(end_x, end_y),
                points=points)


def marker_at(screen, origin, pic, colour_test):
    """Centre of the pixels over the course that match colour_test and differ
    from the course picture, or None."""
    shot = screen.grab((origin[0], origin[1], 480, 360))
    hits = [(x, y) for y in range(360) for x in range(480)
            if shot[y][x] != pic[y][x] and colour_test(shot[y][x])]
    if len(hits) < 6:
        return None
    xs, ys = [x for x, _ in hits], [y for _, y in hits]
    if max(xs) - min(xs) > 20 or max(ys) - min(ys) > 20:
        return "burst"  # not one ring: the end's burst of circles
    return (sum(xs) / len(hits), sum(ys) / len(hits))


def white(c):
    return c == (255, 255, 255)


def cyan(c):
    return c[0] < 100 and c[1] > 190 and c[2] > 190 and abs(c[1] - c[2]) < 30


def orange(c):
    """The rival's diamond (230, 159, 0), as opposed to the own ghost's cyan ring."""
    return c[0] > 190 and 120 < c[1] < 200 and c[2] < 60


def nearest_index(track, p):
    return min(range(len(track)), key=lambda i: math.dist(track[i], p))


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    ini = os.path.join(folder, "Vexil.ini")
    replays = os.path.join(folder, "Replays")
    with x_server() as screen:
        with game(screen, folder) as vexil:
            # --- a clear keeps its run -------------------------------------
            win = load_stage(screen, "shift+F1", "ステージ1$")
            origin = find_course(screen, pic, win)
            hold_on_start(screen, origin, points[0])
            follow(screen, origin, points, step=3, pause=0.01)
            answer_clear_messages(screen, win)
            check(("Settei", "NSCleared") in read_ini(ini), "the unlock is not on disk")
            screen.xdo("mouseup", 1)
            answer_dialogs_until(screen, win, lambda: not screen.dialogs(win))
            best = read_ini(ini).get(("HighScore", "ステージ1"))
            names = os.listdir(replays) if os.path.isdir(replays) else []
            print("best time:", best, "replays:", names)
            check(len(names) == 1 and names[0].startswith("ステージ1-") and names[0].endswith(".vxr"),
                  f"one best-run file for ステージ1, found {names}")
            run = read_best_run(os.path.join(replays, names[0]))
            # The run the game kept proves itself to the command-line verifier.
            status, line = verify_best_run(args, os.path.join(replays, names[0]))
            print("verifier:", status, line)
            check(status == 0 and "本物" in line, f"the kept run is not genuine: {status} {line}")
            check(run["key"] == "ステージ1", f"key {run['key']!r}")
            check(run["how"] == 1 and str(run["hundredths"]) == best,
                  f"a clear of {best}, file says {run['hundredths']} ({run['how']})")
            check(all(0 <= x < 618 and 0 <= y < 360 for _, x, y in run["points"]), "track inside the window")
            track = [(x, y) for _, x, y in run["points"] if _ >= run["go"]]
            print("track:", len(run["points"]), "points,", (run["end"] - run["go"]) / 1000, "s from Go!")

            # --- Ctrl+R: the marker moves along the track ----------------------
            move_to(screen, 5, 5)  # the real pointer away from the window
            screen.focus(vexil.window)
            screen.xdo("key", "ctrl+r")
            wait_until(lambda: go_shown(screen, origin), 10, 0.05, "the replay's \"Go!\"")
            seen = []
            for n in range(40):
                at = marker_at(screen, origin, pic, white)
                if (at is None and seen) or at == "burst":
                    break  # the replay has ended
                if at:
                    seen.append(at)
                    if len(seen) in (1, 4, 8):
                        screen.shot(shot_path(args, f"e2e-replay-{len(seen)}.png"))
            print("marker seen at", [(round(x), round(y)) for x, y in seen])
            check(len(seen) >= 3, f"the marker was seen {len(seen)} times")
            for p in seen:
                d = min(math.dist(p, q) for q in track + [run["end_point"]])
                check(d <= 6, f"marker at {p} is {d:.1f} px off the recorded track")
            order = [nearest_index(track, p) for p in seen]
            check(order == sorted(order) and order[-1] > order[0], f"the marker goes forward: {order}")
            # The end shows and the course comes back without the marker.
            wait_until(lambda: find_course(screen, pic, win) and marker_at(screen, origin, pic, white) is None,
                       15, 0.2, "the end of the replay")
            check(read_ini(ini).get(("HighScore", "ステージ1")) == best, "the replay set no record")

            # --- Ctrl+G: the ghost beside the player's run ----------------------
            screen.xdo("key", "ctrl+g")
            wait_until(lambda: read_ini(ini).get(("Replay", "Ghost")) == "1", 5, 0.1, "the ghost tick kept")
            hold_on_start(screen, origin, points[0])
            # The ghost sets off along the path at "Go!".
            ghost = wait_until(lambda: (lambda g: g if g and math.dist(g, points[0]) > 10 else None)(
                marker_at(screen, origin, pic, cyan)), 8, 0.02, "the ghost on its way")
            screen.shot(shot_path(args, "e2e-ghost.png"))
            print("ghost at", ghost, "while the player waits on the start")
            check(min(math.dist(ghost, q) for q in track + [run["end_point"]]) <= 6, "the ghost is on the track")
            screen.xdo("mouseup", 1)


if __name__ == "__main__":
    run_scenario(main)
