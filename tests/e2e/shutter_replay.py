#!/usr/bin/env python3
"""A shutter stage cleared with real X input, then replayed: the replay's
shutter stands where the live run's stood at the same time after the press.

New-series stage 3 (opened by a settings file written before the game starts)
blacks out everything right of x = 100 but for a 64-row band that slides down
and up every hazard tick. The scenario presses on the start, follows the
route computed from the course picture up to the shutter, then rides the
band: it reads the band from a narrow strip of the screen over and over and
moves the held pointer along the route only as far as the route stays well
inside the band, down and up the W into the goal. Every strip read during the
run is kept as (time after the press, band top). The kept best run, shutter
and all, is genuine to `coursecheck --verify`.

Ctrl+R replays the kept best run; the strip is read the same way through the
replay. The replay's time starts once the stage is loaded again, which takes
a while after the key, so both timelines are put together at "Go!" (at the
recorded moment after the press in both). Each replay reading must show a band
top the live band showed within one hazard tick (50 ms, 4 px) of the same time
after the press, plus what both grabs' own durations allow (a few readings may
be up to two ticks off while the busy game catches up); the same check against
the live readings shifted by one second (a band at another phase, as hazards
moving on from wherever they stood would show) must fail. The replay ends with
its clear burst, the course comes back, and no new best time is written.
"""
from harness import (answer_clear_messages, answer_dialogs_until, check, clearance, find_course, game, legend, load_stage, move_to,
                     read_bmp, read_ini, route, run_scenario, shot_path, stop, verify_best_run, wait_until, x_server,
                     CLOCK_BOX, ScenarioFailed)
import bisect
import ctypes
import ctypes.util
import os
import subprocess
import time

from best_run import read_best_run

STAGE_CODE_LEVEL2 = "D4172B"  # new series, stages 1-3 open
STAGE3_CLEARED = "6E02F8"
SHUTTER_X = 100
BAND_ROWS = 64
BAND_STEP = 4  # px per hazard tick
TICK_MS = 50
BAND_LOWEST = 4 * 74
MARGIN = 6  # px the pointer keeps inside the band
LOOKAHEAD = 3  # ticks the band is followed ahead of a move
TURN_DEPTH = 24
GAP_MS = 30  # live readings further apart leave the band between them unknown
SEARCH_MS = 400  # a top comes back after a full cycle (7.4 s), or around a turn
LATE_SHARE = 0.02  # readings allowed over one tick (but within two): the busy game's hiccups
STRIP_X, STRIP_WIDTH = 472, 2  # course columns read for the band: background, off the route
BLACK = (0, 0, 0)
ATTEMPTS = 3
# How far the failure mark (a ring, the reason's word on one side) reaches from
# where the run ended, in course pixels across and down.
MARK_REACH = (64, 20)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class FastGrab:
    """Small boxes of the screen straight from the X server (XGetImage on the
    root window): a strip takes about a millisecond where `import` takes tens."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        check(self.dpy, f"cannot open the display {display}")
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def box(self, x, y, w, h):
        """Rows of (r, g, b), like Screen.grab."""
        image = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        check(image, f"XGetImage of {(x, y, w, h)} failed")
        try:
            im = image.contents
            check(im.bits_per_pixel == 32 and im.byte_order == 0 and im.red_mask == 0xFF0000,
                  f"an unexpected screen format: {im.bits_per_pixel} bpp, masks {im.red_mask:x}")
            data = ctypes.string_at(im.data, im.bytes_per_line * h)
            return [[(data[r + 4 * i + 2], data[r + 4 * i + 1], data[r + 4 * i]) for i in range(w)]
                    for r in range(0, im.bytes_per_line * h, im.bytes_per_line)]
        finally:
            self.x11.XDestroyImage(image)


def write_progress(ini):
    with open(ini, "wb") as f:
        f.write(f"[Settei]\r\nNSCleared={STAGE_CODE_LEVEL2}\r\n".encode("cp932"))


def find_course_left(grab, screen, pic, window):
    """Screen position of the course's top-left pixel, matched on the part
    left of the shutter (the rest is mostly black)."""
    return find_course(screen, pic, window, samples=[(x, y) for y in range(8, 352, 17)
                                                     for x in range(6, SHUTTER_X - 4, 11)],
                       grab=lambda box: grab.box(*box), interval=0.1)


class Band:
    """Reads the shutter's band top from the strip (None for a torn or
    covered read) and keeps each reading with its timing."""

    def __init__(self, grab, origin, pic):
        self.grab, self.origin = grab, origin
        self.column = [row[STRIP_X] for row in pic]
        check(all(c != BLACK for c in self.column), "the strip column holds black in the picture")
        self.samples = []  # (start ms, end ms) after t0, band top

    def read(self, t0):
        start = time.monotonic()
        rows = self.grab.box(self.origin[0] + STRIP_X, self.origin[1], STRIP_WIDTH, 360)
        end = time.monotonic()
        top = band_top(rows, self.column)
        if top is not None:
            self.samples.append(((start - t0) * 1000, (end - t0) * 1000, top))
        return top


def band_top(rows, column):
    """The band's first row when the strip is black, then the picture for
    about the band's height (or to the bottom), then black; None otherwise
    (a read while the window was being drawn)."""
    shown = [all(c == column[y] for c in row) for y, row in enumerate(rows)]
    black = [all(c == BLACK for c in row) for row in rows]
    top = next((y for y in range(len(rows)) if not black[y]), None)
    if top is None:
        return None
    end = next((y for y in range(top, len(rows)) if not shown[y]), len(rows))
    tall = BAND_ROWS - BAND_STEP <= end - top <= BAND_ROWS + BAND_STEP or end == len(rows)
    if not tall or not all(black[y] for y in range(end, len(rows))):
        return None
    return top


def fast_go_shown(grab, origin):
    rows = grab.box(origin[0] + 480, origin[1] + 96, 32, 80)
    return any(r > 200 and g < 80 and b < 80 for row in rows for r, g, b in row)


def fast_clock_shown(grab, origin):
    x, y, w, h = CLOCK_BOX
    rows = grab.box(origin[0] + x, origin[1] + y, w, h)
    return any(r > 150 and g > 150 and b < 100 for row in rows for r, g, b in row)


def future_tops(top, direction):
    """Where the band's top may stand over the next few ticks: it moves one
    step a tick and turns at the top and the bottom. Both ways while its way
    is not known yet."""
    tops = []
    for d in ((direction,) if direction else (1, -1)):
        for k in range(LOOKAHEAD + 1):
            t = top + d * BAND_STEP * k
            tops.append(-t if t < 0 else 2 * BAND_LOWEST - t if t > BAND_LOWEST else t)
    return tops


def inside_band(point, tops):
    x, y = point
    return x < SHUTTER_X or all(t + MARGIN <= y <= t + BAND_ROWS - 1 - MARGIN for t in tops)


def slopes(points):
    """For each route point, which way the route goes there: 1 down, -1 up,
    0 level. The pointer goes down only with the band going down and up only
    with it going up, so it never leaves a turn before the band has turned."""
    out = []
    for i in range(len(points)):
        dy = points[min(i + 6, len(points) - 1)][1] - points[max(i - 6, 0)][1]
        out.append((dy > 0) - (dy < 0))
    return out


def with_turns(pic, points):
    """The route with a detour at each turn of the W: straight down into the
    bottom of a V (or up into the top of an inverted one) and back, so the
    pointer can wait there, well inside the band, while the band turns. The
    route itself keeps to the inside of each turn, a few px from the band's
    end at its turn."""
    start, goal, path = legend(pic)
    room = clearance(pic, lambda c: c in (start, goal, path))
    out = list(points)
    first = next(i for i, (x, _) in enumerate(points) if x >= SHUTTER_X)
    turns = []
    for i in range(first + 1, len(points) - 1):
        x, y = points[i]
        around = [q[1] for q in points[max(first, i - 40):i + 41]]
        if points[i - 1][1] < y == max(around):
            turns.append((i, 1))
        elif points[i - 1][1] > y == min(around):
            turns.append((i, -1))
    for i, d in reversed(turns):
        x, y = points[i]
        far = y
        while abs(far - y) < TURN_DEPTH and room[far + d][x] >= 4:
            far += d
        there = [(x, v) for v in range(y + d, far + d, d)]
        out[i + 1:i + 1] = there + there[-2::-1] + [(x, y)]
    return out, len(turns)


def entry(points):
    """The last route point before the shutter, where the pointer waits for
    the band."""
    return next(i for i, (x, _) in enumerate(points) if x >= SHUTTER_X - 6) - 1


def ride(screen, grab, origin, points, band, t0, limit_s=60.0):
    """Rides the band from the last route point left of the shutter to the
    goal. Returns True on reaching the route's end, False when the run ended
    (the clock went away) first. Each move is sent by an xdotool of its own
    while the band is read on, so the readings go on while it starts."""
    ox, oy = origin
    at = entry(points)
    deadline = time.monotonic() + limit_s
    reads = 0
    last_report = -1
    last_top, direction = None, 0
    slope = slopes(points)
    mover = None
    try:
        while at < len(points) - 1 or mover.poll() is None:
            check(time.monotonic() < deadline, f"the band was not ridden to the goal in {limit_s:g} s")
            top = band.read(t0)
            reads += 1
            if reads % 25 == 0 and not fast_clock_shown(grab, origin):
                print("  ended at", points[at], "band", top)
                return False
            if top is None:
                continue
            if last_top is not None and top != last_top:
                direction = 1 if top > last_top else -1
            last_top = top
            if mover is not None and mover.poll() is None:
                continue  # the last move is still on its way
            tops = future_tops(top, direction)
            to = at
            while (to + 1 < len(points) and to - at < 12 and inside_band(points[to + 1], tops)
                   and (points[to + 1][0] < SHUTTER_X or slope[to + 1] in (0, direction))):
                to += 1
            if to == at:
                continue
            chain = []
            for x, y in points[at + 3:to:3] + [points[to]]:
                chain += ["mousemove", ox + x, oy + y]
            mover = subprocess.Popen(["xdotool", *map(str, chain)], env=screen.env)
            at = to
            if points[at][0] // 40 != last_report:
                last_report = points[at][0] // 40
                print(f"  at {points[at]} band top {top} after {(time.monotonic() - t0):.1f} s")
    finally:
        if mover is not None:
            mover.wait()
    return True


def course_left_shown(grab, origin, pic, mark=None):
    """True when the course left of the shutter shows as in the picture (no
    burst over it), but for the failure mark around `mark` when given."""
    rows = grab.box(origin[0], origin[1], SHUTTER_X, 360)
    return all(rows[y][x] == pic[y][x] for y in range(4, 356, 9) for x in range(4, SHUTTER_X - 2, 7)
               if not (mark and abs(x - mark[0]) <= MARK_REACH[0] and abs(y - mark[1]) <= MARK_REACH[1]))


def failure_point(folder):
    """Where the last run ended, as the run log has it (the failure mark's place)."""
    with open(os.path.join(folder, "Runs.csv"), encoding="utf-8") as f:
        last = f.read().splitlines()[-1].split(",")
    return int(last[-2]), int(last[-1])


def wait_burst_over(grab, origin, pic, what, mark=None):
    """Waits for the burst at a run's end to cover the course and for the
    course to come back (after a failure, with its mark where the run ended:
    the mark stays until the next press)."""
    wait_until(lambda: not course_left_shown(grab, origin, pic), 10, 0.005, f"the burst of {what}")
    wait_until(lambda: course_left_shown(grab, origin, pic, mark), 20, 0.02, f"the course back after {what}")


def watch_from_press(grab, origin, band, t0, until):
    """Reads the band until `until(go_ms)` holds, where go_ms is when "Go!"
    was first seen (ms after t0, None before); returns go_ms."""
    go_ms = None
    while True:
        band.read(t0)
        if go_ms is None and fast_go_shown(grab, origin):
            go_ms = (time.monotonic() - t0) * 1000
        if until(go_ms):
            return go_ms


def live_run(args, screen, grab, origin, points, band):
    """One run: press, follow the route left of the shutter, ride the band.
    Returns when "Go!" showed (ms after the press) on reaching the goal, None
    otherwise."""
    move_to(screen, origin[0] + points[0][0], origin[1] + points[0][1])
    screen.xdo("mousedown", 1)
    t0 = time.monotonic()
    band.samples.clear()
    deadline = t0 + 20
    go_ms = watch_from_press(grab, origin, band, t0,
                             lambda go: go is not None or time.monotonic() > deadline)
    check(go_ms is not None, "the run did not start (no \"Go!\")")
    # Up the left part in the background, reading the band meanwhile.
    enter = entry(points)
    chain = []
    for x, y in points[:enter:3] + [points[enter]]:
        chain += ["mousemove", origin[0] + x, origin[1] + y, "sleep", "0.004"]
    mover = subprocess.Popen(["xdotool", *map(str, chain)], env=screen.env)
    try:
        watch_from_press(grab, origin, band, t0, lambda _: mover.poll() is not None)
    finally:
        stop(mover)
    screen.shot(shot_path(args, "e2e-shutter-waiting.png"))  # the pointer waits left of the shutter
    if not ride(screen, grab, origin, points, band, t0):
        return None
    return go_ms


def lags(replay, live, shift_ms=0.0):
    """For each replay reading, how far in time (ms) from it the live band
    passed the same top: 0 when a live reading at that time shows it; else
    the distance to the nearest pair of successive live readings whose tops
    enclose it. Live readings are moved by shift_ms. A replay reading is
    compared only where the live readings around it (two ticks either side)
    follow each other closely: what the live band showed in a gap between
    them (a screenshot, a busy moment) is not known. Returns
    [(ms, lag ms, allowed ms)]: one tick plus both grabs' own durations."""
    live = [((s + e) / 2 + shift_ms, e - s, top) for s, e, top in live]
    times = [t for t, _, _ in live]
    gaps = [(a, b) for a, b in zip(times, times[1:]) if b - a > GAP_MS]
    out = []
    for s, e, top in replay:
        t = (s + e) / 2
        if not times[0] < t - 2 * TICK_MS < t + 2 * TICK_MS < times[-1] \
                or any(a < t + 2 * TICK_MS and b > t - 2 * TICK_MS for a, b in gaps):
            continue
        lo = bisect.bisect_left(times, t - SEARCH_MS)
        hi = bisect.bisect_right(times, t + SEARCH_MS)
        best, grab_ms = SEARCH_MS, 0.0
        for j in range(max(lo, 1), hi):
            (ta, da, va), (tb, db, vb) = live[j - 1], live[j]
            if tb - ta > GAP_MS or not min(va, vb) <= top <= max(va, vb):
                continue
            lag = 0.0 if ta <= t <= tb else min(abs(ta - t), abs(tb - t))
            if lag < best:
                best, grab_ms = lag, max(da, db)
        out.append((t, best, TICK_MS + (e - s) + grab_ms))
    return out


def verdict(compared):
    """(passes, worst reading, readings more than one tick off): every
    reading within two ticks, and all but a few within one."""
    late = [c for c in compared if c[1] > c[2]]
    worst = max(compared, key=lambda c: c[1] - c[2])
    passes = all(lag <= 2 * allowed for _, lag, allowed in compared) and len(late) <= LATE_SHARE * len(compared)
    return passes, worst, late


def main(args, folder):
    course = os.path.join(os.path.dirname(os.path.abspath(args.course)), "new-stage-3.bmp")
    pic = read_bmp(course)
    points, turns = with_turns(pic, route(pic))
    check(turns == 3, f"{turns} turns in the W")
    ini = os.path.join(folder, "Vexil.ini")
    replays = os.path.join(folder, "Replays")
    write_progress(ini)
    with x_server() as screen:
        grab = FastGrab(screen.display)
        try:
            with game(screen, folder) as vexil:
                win = load_stage(screen, "shift+F3", "ステージ3$")
                origin = find_course_left(grab, screen, pic, win)
                print("course at", origin, "route", len(points), "points")
                screen.shot(shot_path(args, "e2e-shutter-stage.png"))
                band = Band(grab, origin, pic)

                # --- a clear with real input, the band read all the way --------
                for attempt in range(1, ATTEMPTS + 1):
                    live_go = live_run(args, screen, grab, origin, points, band)
                    if live_go is not None:
                        break
                    print(f"attempt {attempt}: the run ended before the goal")
                    screen.xdo("mouseup", 1)
                    wait_burst_over(grab, origin, pic, "the failure", failure_point(folder))
                    screen.shot(shot_path(args, f"e2e-shutter-failed-{attempt}.png"))
                else:
                    raise ScenarioFailed(f"no clear in {ATTEMPTS} attempts")
                live = list(band.samples)
                screen.shot(shot_path(args, "e2e-shutter-goal.png"))
                # The clear message, the stage-clear dialog, the new best time, the story and the
                # keyword, all answered; the progress was on disk from the goal on.
                answer_clear_messages(screen, win)
                check(read_ini(ini).get(("Settei", "NSCleared")) == STAGE3_CLEARED, "the unlock is not on disk")
                screen.xdo("mouseup", 1)
                answer_dialogs_until(screen, win, lambda: not screen.dialogs(win))
                best = read_ini(ini).get(("HighScore", "ステージ3"))
                names = wait_until(lambda: os.path.isdir(replays) and os.listdir(replays), 10, 0.1,
                                   "the best-run file")
                print("best time:", best, "replays:", names, "live readings:", len(live))
                check(len(names) == 1 and names[0].startswith("ステージ3-") and names[0].endswith(".vxr"),
                      f"one best-run file for ステージ3, found {names}")
                run = read_best_run(os.path.join(replays, names[0]))
                # The run, shutter and all, proves itself to the command-line verifier.
                status, line = verify_best_run(args, os.path.join(replays, names[0]))
                print("verifier:", status, line)
                check(status == 0 and "本物" in line, f"the kept run is not genuine: {status} {line}")
                check(run["key"] == "ステージ3" and str(run["hundredths"]) == best,
                      f"the best run {run['key']!r} {run['hundredths']} for a best time of {best}")

                # --- Ctrl+R: the band read again through the replay ------------
                wait_until(lambda: course_left_shown(grab, origin, pic), 10, 0.05, "the course after the clear")
                move_to(screen, 5, 5)  # the real pointer away from the window
                screen.focus(vexil.window)
                band.samples.clear()
                screen.xdo("key", "ctrl+r")
                r0 = time.monotonic()
                # Read until the recorded end, timed from the replay's "Go!" (or give up
                # when "Go!" never shows).
                replay_go = watch_from_press(
                    grab, origin, band, r0,
                    lambda go: (time.monotonic() - r0) * 1000 > (run["go"] + 10000 if go is None
                                                                 else go - live_go + run["end"]))
                check(replay_go is not None, "the replay showed no \"Go!\"")
                replay = list(band.samples)
                screen.shot(shot_path(args, "e2e-shutter-replay-end.png"))
                print(f"replay readings: {len(replay)}; \"Go!\" seen {live_go:.0f} ms after the press live, "
                      f"{replay_go:.0f} ms in the replay (recorded {run['go']} ms)")
                wait_burst_over(grab, origin, pic, "the replay")
                screen.shot(shot_path(args, "e2e-shutter-after-replay.png"))
                check(read_ini(ini).get(("HighScore", "ステージ3")) == best, "the replay set no record")

                # --- the check ---------------------------------------------------
                # The replay's own time starts once the stage has been loaded again after the
                # key: its "Go!" (at the recorded moment after its start, as the live run's after
                # the press) puts both on one timeline.
                # "Go!" shows at most a frame late in either, so the replay's first two ticks are
                # left out: a reading there may still be from before the replay.
                offset = replay_go - live_go
                replay = [(s - offset, e - offset, top) for s, e, top in replay
                          if 2 * TICK_MS <= s - offset and e - offset < run["end"]]
                compared = lags(replay, live)
                bins = {int(t // 1000) for t, _, _ in compared}
                missing = sorted(set(range(int(run["end"] // 1000))) - bins)
                print(f"compared {len(compared)} of {len(replay)} replay readings with {len(live)} live ones")
                check(len(compared) >= 200 and len(missing) <= 0.2 * run["end"] / 1000,
                      f"{len(compared)} readings compared; none in the seconds {missing}")
                passes, worst, late = verdict(compared)
                print(f"worst: the replay's band {worst[1]:.0f} ms from the live one "
                      f"(one tick and the grabs: {worst[2]:.0f} ms) at {worst[0]:.0f} ms; "
                      f"{len(late)} readings over one tick")
                for t, lag, _ in (late if not passes else [])[:5]:
                    print(f"  at {t:.0f} ms, {lag:.0f} ms off; live around it:",
                          [(round(ls), top) for ls, _, top in live if abs(ls - t) < 150][::4])
                check(passes, f"the replay's shutter is not where the live run's was: {len(late)} readings "
                              f"over one tick, the worst {worst[1]:.0f} ms off at {worst[0]:.0f} ms")
                # The same check against the live band one second (20 ticks) later must fail:
                # a shutter at another phase is told apart.
                shifted, shifted_worst, shifted_late = verdict(lags(replay, live, 1000.0))
                print(f"against the live band 1 s later: {len(shifted_late)} readings over one tick, "
                      f"the worst {shifted_worst[1]:.0f} ms")
                check(not shifted, "the check cannot tell a shutter one second off")
        finally:
            grab.close()


if __name__ == "__main__":
    run_scenario(main)
