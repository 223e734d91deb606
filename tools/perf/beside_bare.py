#!/usr/bin/env python3
"""The game beside a bare Qt window: what the game costs above the toolkit's floor.

  python3 tools/perf/beside_bare.py [--only WHAT[,WHAT...]] [--rounds N] [--events N]
                                    [--vexil PATH] [--bare PATH] [--bare-text PATH]
                                    [--profile-out DIR]

WHAT is startup, idle, pointer or profile (default: the first three). The bare
window (bench/bare_window.cpp, `zorvak_bare_window` of build-bench/) is a Qt
window of the game area's size that keeps the position of every pointer move
and does nothing else, on the game's event loop. Both programs run on one
private Xvfb; every figure is taken in alternating rounds (game then bare, then
bare then game, ...) so that the load of the machine's other processes falls on
both alike. Each comparison prints the median of the rounds' ratios (game over
bare) and their range, with the 1-minute load average before and after.

- startup: from exec to the first frame on screen, that is the first drawing
  the X server reports (its DAMAGE extension, through libXdamage) inside the
  program's main window once it is mapped; and the process's CPU time up to
  then. Each round starts the program anew and ends it after its first frame.
  A third program takes its turn in the same rounds: the bare window with the
  text of the game's first frame (bench/bare_text_window.cpp: the menu bar's
  six captions and the panel's three texts in a Japanese font), what the
  toolkit alone costs to put that text on screen; the game is compared with
  both.
- idle: CPU time (all threads, from /proc/PID/task/*/schedstat) and wake-ups
  (context switches of all threads) of both programs at once over 5 s a round,
  the game showing a still stage (new-series stage 1, no run), the pointer
  resting outside both windows.
- pointer: CPU time of all threads while xdotool sends the same stream of
  pointer moves (--events moves between random points, asked for at 1000 a
  second) over each window: with no button held, the game showing new-series
  stage 1; and with the button held, the game in a run on a wide course (the
  run is checked to be still going after the stream) and the bare window with
  its button down.
- profile: `perf record` of the game under each of the two streams; prints the
  entries with the most samples of their own, and the game's own functions
  with all they call.

The game runs from a copy in a temporary folder with every stage unlocked.
--vexil, --bare and --bare-text take other builds (default build-bench/bin/vexil,
build-bench/bin/zorvak_bare_window and zorvak_bare_text_window; run
tools/perf/perf.py once, or build them with -DZORVAK_BENCH=ON).
"""
import argparse
import ctypes
import glob
import math
import os
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

BARE_CAPTION = "^Zorvak bare window$"
# The screen, and where the bare window is put on it: clear of the game's
# window, which a stage's load centres on the screen.
SCREEN = (1920, 1200)
BARE_AT = (0, 0)
UNLOCKED = b"[Settei]\r\nCleared=B5FW6GUA\r\nNSCleared=18DA64\r\n"


# ---- what a process uses -------------------------------------------------------

def per_thread(pid, read):
    """{thread id: read(its /proc folder)} for every thread of the process now."""
    values = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            values[os.path.basename(task)] = read(task)
        except (OSError, IndexError, ValueError):
            pass  # a thread that has just ended
    return values


def thread_cpu_ns(task):
    return int(open(task + "/schedstat").read().split()[0])


def thread_switches(task):
    """Context switches of a thread, voluntary or not."""
    return sum(int(line.split()[1]) for line in open(task + "/status")
               if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))


def grown(before, after):
    """What the threads alive at the end added since `before` (a thread born
    meanwhile counts whole). A thread that ended meanwhile is left out rather
    than taking its whole past away from the sum."""
    return sum(value - before.get(tid, 0) for tid, value in after.items())


def cpu_ns(pid):
    """CPU time of every thread of the process, in nanoseconds."""
    return sum(per_thread(pid, thread_cpu_ns).values())


def load():
    return os.getloadavg()[0]


def spread(values, fmt="{:.2f}"):
    return f"{fmt.format(min(values))}–{fmt.format(max(values))}"


# ---- the first frame, as the X server sees it ------------------------------------

class XEvent(ctypes.Structure):
    _fields_ = [("pad", ctypes.c_long * 24)]


class DamageWatch:
    """Every drawing on the screen and every window mapped, as they happen."""
    CREATE_NOTIFY, MAP_NOTIFY = 16, 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display):
        x11 = ctypes.CDLL("libX11.so.6")
        damage = ctypes.CDLL("libXdamage.so.1")
        vp, ul = ctypes.c_void_p, ctypes.c_ulong
        x11.XOpenDisplay.restype, x11.XOpenDisplay.argtypes = vp, [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype, x11.XDefaultRootWindow.argtypes = ul, [vp]
        x11.XSelectInput.argtypes = [vp, ul, ctypes.c_long]
        x11.XNextEvent.argtypes = [vp, vp]
        x11.XPending.argtypes = [vp]
        x11.XSync.argtypes = [vp, ctypes.c_int]
        x11.XConnectionNumber.argtypes = [vp]
        x11.XCloseDisplay.argtypes = [vp]
        damage.XDamageQueryExtension.argtypes = [vp, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype, damage.XDamageCreate.argtypes = ul, [vp, ul, ctypes.c_int]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit(f"cannot open display {display}")
        base, error = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(error)):
            raise SystemExit("the X server has no DAMAGE extension")
        self.damage_notify = base.value
        root = x11.XDefaultRootWindow(self.dpy)
        x11.XSelectInput(self.dpy, root, self.SUBSTRUCTURE_NOTIFY_MASK)
        damage.XDamageCreate(self.dpy, root, 0)  # every rectangle drawn, as drawn
        x11.XSync(self.dpy, 0)
        self.fd = x11.XConnectionNumber(self.dpy)
        self.drain()

    def drain(self):
        event = XEvent()
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, ctypes.byref(event))

    def first_frame(self, started, timeout=20.0):
        """Seconds from `started` (time.monotonic()) to the first drawing inside
        a window of at least 100 × 100 pixels mapped after it."""
        created, mapped = {}, []
        event = XEvent()
        deadline = time.monotonic() + timeout
        while True:
            while self.x11.XPending(self.dpy):
                self.x11.XNextEvent(self.dpy, ctypes.byref(event))
                now = time.monotonic()
                raw = bytes(event)
                kind = struct.unpack_from("i", raw, 0)[0]
                if kind == self.CREATE_NOTIFY:
                    # serial, send_event, display, then parent, window, x, y, width, height
                    _, window, x, y, w, h = struct.unpack_from("QQiiii", raw, 32)
                    created[window] = (x, y, w, h)
                elif kind == self.MAP_NOTIFY:
                    window = struct.unpack_from("QQ", raw, 32)[1]
                    box = created.get(window)
                    if box and box[2] >= 100 and box[3] >= 100:
                        mapped.append(box)
                elif kind == self.damage_notify and mapped:
                    # drawable, damage, level, more, timestamp, then the area
                    ax, ay, aw, ah = struct.unpack_from("hhHH", raw, 64)
                    for x, y, w, h in mapped:
                        if ax < x + w and x < ax + aw and ay < y + h and y < ay + ah:
                            return now - started
            left = deadline - time.monotonic()
            if left <= 0:
                raise SystemExit("no frame within the time")
            select.select([self.fd], [], [], left)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


# ---- the two programs --------------------------------------------------------------

class Programs:
    """The game (in a folder of its own) on one private X server, the bare
    window on another: each can hold its button down while the other is
    moved, so their streams alternate in short chunks."""

    def __init__(self, game_screen, bare_screen, vexil, bare, work, bare_text=None):
        self.game_screen, self.bare_screen = game_screen, bare_screen
        self.paths = {"bare": bare, "text": bare_text}
        self.folder = os.path.join(work, "game")
        os.makedirs(self.folder)
        harness.copy_program(vexil, self.folder)
        with open(os.path.join(self.folder, "Vexil.ini"), "wb") as f:
            f.write(UNLOCKED)
        self.wide = os.path.join(self.folder, "0wide.bmp")
        wide_course(self.wide)

    def launch(self, which):
        if which == "game":
            return subprocess.Popen([os.path.join(self.folder, "vexil")], cwd=self.folder,
                                    env=dict(self.game_screen.env, QT_QPA_PLATFORM="xcb"),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The bare windows, one at a time, on the second server.
        return subprocess.Popen([self.paths[which]], env=dict(self.bare_screen.env, QT_QPA_PLATFORM="xcb"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_game(self, wide=False):
        """The game showing new-series stage 1 (or, with wide, the wide
        course); returns (process, window, the course's origin on the screen)."""
        screen = self.game_screen
        p = self.launch("game")
        win = screen.wait_window(harness.GAME_CAPTION)
        screen.wait_still(harness.client_box(screen, win))
        screen.focus(win)
        if wide:
            screen.xdo("key", "ctrl+o")
            screen.wait_window(harness.CHOOSER_CAPTION, timeout=10)
            time.sleep(0.5)
            screen.xdo("key", "Return")  # the first file: 0wide.bmp
            win = screen.wait_window("0wide.bmp$", timeout=10)
            pic = harness.read_bmp(self.wide)
        else:
            win = harness.load_stage(screen, "shift+F1", "ステージ1$")
            pic = harness.read_bmp(os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp"))
        return p, win, harness.find_course(screen, pic, win)

    def start_bare(self):
        p = self.launch("bare")
        win = self.bare_screen.wait_window(BARE_CAPTION)
        x, y, _, _ = self.bare_screen.geometry(win)
        return p, win, (x, y)


def stop(p):
    p.kill()
    p.wait()


def wide_course(path):
    """A course with a wide path: start box on the left, goal box on the right,
    path colour over most of the picture; the header of new-series stage 1."""
    pic = harness.read_bmp(os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp"))
    start, goal, way = harness.legend(pic)
    rows = [[(1, 2, 3)] * 480 for _ in range(360)]

    def box(x1, y1, x2, y2, c):
        for y in range(y1, y2 + 1):
            rows[y][x1:x2 + 1] = [c] * (x2 - x1 + 1)

    box(10, 150, 40, 210, start)
    box(41, 20, 440, 340, way)
    box(441, 150, 470, 210, goal)
    for x, y in ((0, 0), (1, 0), (2, 0), (479, 0), (0, 359), (479, 359)):
        rows[y][x] = pic[y][x]
    harness.write_bmp(path, rows)


# ---- start-up -------------------------------------------------------------------------

STARTERS = ("game", "bare", "text")


def startup(programs, rounds):
    bare_watch = DamageWatch(programs.bare_screen.display)
    watches = {"game": DamageWatch(programs.game_screen.display), "bare": bare_watch, "text": bare_watch}
    times = {which: [] for which in STARTERS}
    cpu = {which: [] for which in STARTERS}
    try:
        for r in range(rounds + 1):
            for which in (STARTERS if r % 2 == 0 else tuple(reversed(STARTERS))):
                watch = watches[which]
                watch.drain()
                started = time.monotonic()
                p = programs.launch(which)
                seconds = watch.first_frame(started)
                used = cpu_ns(p.pid)
                stop(p)
                time.sleep(0.3)
                if r > 0:  # the first round only warms the caches
                    times[which].append(1000 * seconds)
                    cpu[which].append(used / 1e6)
    finally:
        for watch in set(watches.values()):
            watch.close()
    return times, cpu


def report_startup(times, cpu, loads):
    n = len(times["game"])
    print(f"start-up, exec to the first frame on screen ({n} alternating rounds, load {loads}):")
    names = {"game": "game", "bare": "bare", "text": "bare with the game's text"}
    for which in STARTERS:
        print(f"  {names[which]}: median {statistics.median(times[which]):.0f} ms ({spread(times[which], '{:.0f}')} ms);"
              f" CPU to the first frame {statistics.median(cpu[which]):.0f} ms ({spread(cpu[which], '{:.0f}')} ms)")
    for over, under, what in (("game", "bare", "ratio"), ("game", "text", "ratio to the bare window with the text"),
                              ("text", "bare", "the text alone: bare with text / bare")):
        ratios = [a / b for a, b in zip(times[over], times[under])]
        cpu_ratios = [a / b for a, b in zip(cpu[over], cpu[under])]
        print(f"  {what}: median {statistics.median(ratios):.2f} ({spread(ratios)}); CPU ratio median "
              f"{statistics.median(cpu_ratios):.2f} ({spread(cpu_ratios)})")


# ---- a still stage -------------------------------------------------------------------

def idle(programs, rounds, seconds=5.0):
    game, _, _ = programs.start_game()
    bare, _, _ = programs.start_bare()
    try:
        for screen in (programs.game_screen, programs.bare_screen):
            screen.xdo("mousemove", SCREEN[0] - 10, SCREEN[1] - 10)
        time.sleep(1.0)
        rows = []
        for _ in range(rounds):
            c0 = {p: per_thread(p.pid, thread_cpu_ns) for p in (game, bare)}
            w0 = {p: per_thread(p.pid, thread_switches) for p in (game, bare)}
            t0 = time.monotonic()
            time.sleep(seconds)
            wall = time.monotonic() - t0
            rows.append({name: (100 * grown(c0[p], per_thread(p.pid, thread_cpu_ns)) / 1e9 / wall,
                                grown(w0[p], per_thread(p.pid, thread_switches)) / wall)
                         for name, p in (("game", game), ("bare", bare))})
        return rows
    finally:
        stop(game)
        stop(bare)


def report_idle(rows, loads, seconds=5.0):
    print(f"a still stage, both programs at once ({len(rows)} rounds of {seconds:.0f} s, load {loads}):")
    for which in ("game", "bare"):
        share = [r[which][0] for r in rows]
        wake = [r[which][1] for r in rows]
        print(f"  {which}: CPU {statistics.median(share):.3f} % of one core ({spread(share, '{:.3f}')}),"
              f" {statistics.median(wake):.1f} wake-ups a second ({spread(wake, '{:.1f}')})")


# ---- pointer moves ---------------------------------------------------------------------

def leaps(count, seed):
    """Moves between random points of the area 60..420 × 40..320 of the course:
    every move a leap of a few hundred pixels."""
    rnd = random.Random(seed)
    return [(rnd.randint(60, 420), rnd.randint(40, 320)) for _ in range(count)]


def steps(count, seed):
    """A hand's moves: a wandering walk over the same area, 1 to 3 pixels a move."""
    rnd = random.Random(seed)
    x, y, heading = 240.0, 180.0, rnd.uniform(0, 2 * math.pi)
    points = []
    for _ in range(count):
        heading += rnd.uniform(-0.3, 0.3)
        length = rnd.uniform(1.0, 3.0)
        x, y = x + length * math.cos(heading), y + length * math.sin(heading)
        if not 60 <= x <= 420:
            heading = math.pi - heading
            x = min(max(x, 60), 420)
        if not 40 <= y <= 320:
            heading = -heading
            y = min(max(y, 40), 320)
        points.append((round(x), round(y)))
    return points


def send(screen, pid, origin, points, rate=1000):
    """Sends the moves with xdotool (asked for at `rate` a second); returns the
    CPU time (ns) the process used meanwhile and the time it took (s)."""
    args = []
    for x, y in points:
        args += ["mousemove", origin[0] + x, origin[1] + y, "sleep", f"{1 / rate:.4f}"]
    c0, t0 = per_thread(pid, thread_cpu_ns), time.monotonic()
    screen.xdo(*args)
    wall = time.monotonic() - t0
    time.sleep(0.05)  # moves still queued
    return grown(c0, per_thread(pid, thread_cpu_ns)), wall


MODES = {
    "free": "no button held, the game showing new-series stage 1, moves leaping across the course",
    "steps": "the button held, the game in a run on a wide course, a hand's moves of 1–3 px",
    "leaps": "the button held, the game in a run on a wide course, moves leaping across it",
}


def pointer(programs, rounds, chunks, chunk, modes, profile_out=None):
    """Each round: `chunks` pairs of chunks of `chunk` moves, the game's and
    the bare window's in turn (game first in even rounds). Returns
    {mode: [(game ns, game s, bare ns, bare s) a round]}."""
    results = {}
    gs, bs = programs.game_screen, programs.bare_screen
    bare, _, bare_at = programs.start_bare()
    game = None
    try:
        for mode in modes:
            if game:
                stop(game)
            game, win, game_at = programs.start_game(wide=mode != "free")
            box = harness.client_box(gs, win)
            send(gs, game.pid, game_at, leaps(200, 0))  # warm both up
            send(bs, bare.pid, bare_at, leaps(200, 0))
            rows = []
            for r in range(rounds + (1 if profile_out else 0)):
                moves = (steps if mode == "steps" else leaps)(chunks * chunk, r + 1)
                if mode != "free":
                    harness.hold_on_start(gs, game_at, (25, 180))
                    harness.move_to(bs, bare_at[0] + 25, bare_at[1] + 180)
                    bs.xdo("mousedown", 1)
                    time.sleep(0.2)
                profiling = r == rounds
                if profiling:
                    perf = start_record(game.pid, os.path.join(profile_out, mode + ".data"))
                used = [0, 0.0, 0, 0.0]
                for c in range(chunks):
                    part = moves[c * chunk:(c + 1) * chunk]
                    order = ("game", "bare") if (r + c) % 2 == 0 else ("bare", "game")
                    for which in order:
                        if which == "game":
                            ns, s = send(gs, game.pid, game_at, part)
                            used[0] += ns
                            used[1] += s
                        elif not profiling:
                            ns, s = send(bs, bare.pid, bare_at, part)
                            used[2] += ns
                            used[3] += s
                if profiling:
                    stop_record(perf)
                if mode != "free":
                    running = harness.clock_shows_digits(gs, game_at)
                    gs.xdo("mouseup", 1)
                    bs.xdo("mouseup", 1)
                    if not running:
                        raise SystemExit("the run ended during the pointer's stream")
                    gs.wait_still(box)  # the burst of the release is over
                if not profiling:
                    rows.append(tuple(used))
            results[mode] = rows
        return results
    finally:
        if game:
            stop(game)
        stop(bare)


def report_pointer(results, moves, loads):
    for mode, rows in results.items():
        ratios = [g / b for g, _, b, _ in rows]
        print(f"pointer moves, {MODES[mode]}: {len(rows)} rounds of {moves} moves each, alternating, load {loads}:")
        for which, i in (("game", 0), ("bare", 2)):
            per_move = [r[i] / 1000 / moves for r in rows]
            share = [100 * r[i] / 1e9 / r[i + 1] for r in rows]
            rate = statistics.median(moves / r[i + 1] for r in rows)
            print(f"  {which}: {statistics.median(per_move):.1f} µs a move ({spread(per_move, '{:.1f}')}),"
                  f" {statistics.median(share):.1f} % of one core at {rate:.0f} moves a second")
        print(f"  ratio game / bare: median {statistics.median(ratios):.2f} ({spread(ratios)})")


# ---- where the time goes ----------------------------------------------------------------

def start_record(pid, out):
    perf = subprocess.Popen(["perf", "record", "-F", "2000", "--call-graph", "dwarf,16384", "-o", out,
                             "-p", str(pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return perf


def stop_record(perf):
    perf.send_signal(2)
    perf.wait()


def report_profile(out, top=15):
    for name in MODES:
        data = os.path.join(out, name + ".data")
        if not os.path.exists(data):
            continue
        print(f"profile, {MODES[name]} ({data}): the entries with the most samples of their own")
        flat = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "dso,symbol", "--stdio",
                               "-g", "none", "--percent-limit", "0.5"],
                              capture_output=True, text=True).stdout
        rows = [line for line in flat.splitlines() if line.strip() and not line.startswith("#")]
        for line in rows[:top]:
            print("  " + " ".join(line.split()))
        print("  the game's own functions, with all they call:")
        tree = subprocess.run(["perf", "report", "-i", data, "--children", "--sort", "symbol", "--stdio",
                               "-g", "none"], capture_output=True, text=True).stdout
        own = [line for line in tree.splitlines()
               if any(k in line for k in ("GameWindow::", "CourseView::", "Game::", "Run::", "GameMenuBar::"))
               and "lambda" not in line]
        for line in own[:top]:
            print("  " + " ".join(line.split()))


# ---- the command line ---------------------------------------------------------------------

def main_with(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", default="startup,idle,pointer",
                        help="what to measure: startup, idle, pointer, profile (comma-separated)")
    parser.add_argument("--modes", default=",".join(MODES), help="the pointer streams: free, steps, leaps")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--chunks", type=int, default=6, help="pairs of chunks a pointer round")
    parser.add_argument("--chunk", type=int, default=500, help="moves a chunk")
    parser.add_argument("--vexil", default=os.path.join(ROOT, "build-bench", "bin", "vexil"))
    parser.add_argument("--bare", default=os.path.join(ROOT, "build-bench", "bin", "zorvak_bare_window"))
    parser.add_argument("--bare-text", default=os.path.join(ROOT, "build-bench", "bin", "zorvak_bare_text_window"))
    parser.add_argument("--profile-out", default=None, help="where `profile` keeps perf's data")
    args = parser.parse_args(argv)
    wanted = args.only.split(",")
    modes = args.modes.split(",")
    work = tempfile.mkdtemp(prefix="zorvak-bare-")
    try:
        with harness.x_server(*SCREEN) as game_screen, harness.x_server(*SCREEN) as bare_screen:
            programs = Programs(game_screen, bare_screen, args.vexil, args.bare, work, args.bare_text)
            if "startup" in wanted:
                before = load()
                times, cpu = startup(programs, args.rounds)
                report_startup(times, cpu, f"{before:.1f}–{load():.1f}")
            if "idle" in wanted:
                before = load()
                rows = idle(programs, args.rounds)
                report_idle(rows, f"{before:.1f}–{load():.1f}")
            if "pointer" in wanted or "profile" in wanted:
                out = None
                if "profile" in wanted:
                    out = args.profile_out or os.path.join(work, "profile")
                    os.makedirs(out, exist_ok=True)
                before = load()
                results = pointer(programs, args.rounds if "pointer" in wanted else 0, args.chunks, args.chunk,
                                  modes, out)
                if "pointer" in wanted:
                    report_pointer(results, args.chunks * args.chunk, f"{before:.1f}–{load():.1f}")
                if out:
                    report_profile(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main_with(sys.argv[1:])
