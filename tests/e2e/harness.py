"""The end-to-end harness: the real programs under a private X server, driven
with real X input (xdotool) and watched through screen grabs.

A scenario is a small script that uses this module:

    from harness import run_scenario, x_server, game, wait_until

    def main(args, folder):
        with x_server() as screen, game(screen, folder) as vexil:
            ...

    if __name__ == "__main__":
        run_scenario(main)

- `x_server()` starts Xvfb on a display it picks itself and stops it after.
- `program()` / `game()` / `tessura()` start one program from the scenario's
  folder, wait for its main window and end it after; when its window does not
  appear, its log is shown.
- `wait_until(condition, timeout)` polls instead of sleeping for a fixed time:
  every wait in a scenario is for something seen on screen or on disk.

Every scenario takes the same arguments (--vexil, --vexiledit, --coursecheck, --shots) and
runs in a temporary folder of its own, so one scenario never sees another's
files and each can be its own CTest test.

Scenarios whose set-up is the same (a fresh game loading new-series stage 1)
may share one X server and one game: `shared_game.py start` starts them once
(a CTest fixture), each such scenario is given `--shared STATE` and takes them
with `fresh_game()`, which first puts the game back as a fresh one shows
stage 1 (buttons and keys up, no box open, the stage loaded anew, its
countdown over); `shared_game.py stop` ends them. Such a scenario checks only
what its own play changed, so it passes alone, first or after the others.
"""
import argparse
import collections
import contextlib
import json
import os
import resource
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

GAME_CAPTION = "^Zorvak v2.0$"
TESSURA_CAPTION = "^Tessura for Zorvak v2.0$"
CHOOSER_CAPTION = "^ファイル選択$"
CLIENT_WIDTH, CLIENT_HEIGHT = 618, 360
# The game's clock inside the client area: black with yellow digits.
CLOCK_BOX = (489, 9, 127, 71)


class ScenarioFailed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise ScenarioFailed(message)


def wait_until(condition, timeout=10.0, interval=0.05, what="the condition"):
    """Calls condition until it gives a true value, and returns that value.
    Fails the scenario when timeout seconds pass first."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            raise ScenarioFailed(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


# ---- course pictures -----------------------------------------------------------

def read_bmp(path):
    """Pixels of an uncompressed 4/8/24-bit BMP as rows of (r, g, b)."""
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    colours = struct.unpack_from("<I", data, 46)[0] or (1 << bpp if bpp <= 8 else 0)
    table = [tuple(data[54 + 4 * i + k] for k in (2, 1, 0)) for i in range(colours)]
    stride = ((width * bpp + 31) // 32) * 4
    rows = []
    for y in range(abs(height)):
        src = (abs(height) - 1 - y) if height > 0 else y
        row = data[offset + src * stride: offset + (src + 1) * stride]
        out = []
        for x in range(width):
            if bpp == 8:
                out.append(table[row[x]])
            elif bpp == 4:
                out.append(table[(row[x // 2] >> (4 if x % 2 == 0 else 0)) & 15])
            else:
                out.append((row[3 * x + 2], row[3 * x + 1], row[3 * x]))
        rows.append(out)
    return rows


def write_bmp(path, rows):
    """Writes rows of (r, g, b) as a 24-bit bottom-up BMP."""
    height, width = len(rows), len(rows[0])
    pad = b"\0" * ((4 - (3 * width) % 4) % 4)
    body = b"".join(bytes(v for c in rows[height - 1 - y] for v in (c[2], c[1], c[0])) + pad
                    for y in range(height))
    header = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def legend(pic):
    """The course header's start, goal and path colours."""
    return pic[359][0], pic[359][479], pic[0][479]


def clearance(pic, safe):
    """Distance (4-connected steps) from every pixel to the nearest unsafe pixel."""
    h, w = len(pic), len(pic[0])
    dist = [[-1] * w for _ in range(h)]
    q = collections.deque()
    for y in range(h):
        for x in range(w):
            if not safe(pic[y][x]) or x in (0, w - 1) or y in (0, h - 1):
                dist[y][x] = 0
                q.append((x, y))
    while q:
        x, y = q.popleft()
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < w and 0 <= ny < h and dist[ny][nx] < 0:
                dist[ny][nx] = dist[y][x] + 1
                q.append((nx, ny))
    return dist


def route(pic):
    """A route from the start area to the goal along the middle of the path."""
    start, goal, path = legend(pic)
    safe = lambda c: c in (start, goal, path)
    dist = clearance(pic, safe)
    h, w = len(pic), len(pic[0])
    # Begin at the start pixel with the most room; keep at least 3 px from walls.
    sx, sy = max(((x, y) for y in range(h) for x in range(w) if pic[y][x] == start),
                 key=lambda p: dist[p[1]][p[0]])
    for margin in (4, 3, 2, 1):
        prev = {(sx, sy): None}
        q = collections.deque([(sx, sy)])
        end = None
        while q and end is None:
            x, y = q.popleft()
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if (nx, ny) in prev or not (0 <= nx < w and 0 <= ny < h):
                    continue
                if dist[ny][nx] < margin:
                    continue
                prev[(nx, ny)] = (x, y)
                if pic[ny][nx] == goal and dist[ny][nx] >= margin + 2:
                    end = (nx, ny)
                    break
                q.append((nx, ny))
        if end:
            points = []
            p = end
            while p:
                points.append(p)
                p = prev[p]
            return points[::-1]
    raise ScenarioFailed("no route from start to goal in the course picture")


# ---- settings file ---------------------------------------------------------------

def read_ini(path):
    """(section, key) -> value of a settings file; empty when there is none."""
    if not os.path.exists(path):
        return {}
    text = open(path, "rb").read().decode("cp932")
    section, values = None, {}
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line and section:
            k, v = line.split("=", 1)
            values[(section, k.strip())] = v.strip()
    return values


# ---- the X server and the screen ---------------------------------------------------

class Screen:
    """One X display: input through xdotool, pixels through ImageMagick's import."""

    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        # No session bus runs here. Told of none, libdbus forks a launcher from
        # the program when Qt's accessibility bridge first connects, and the
        # sanitised build's allocator, which has no fork handlers, can leave
        # that child stuck (another thread held its lock) and the program
        # waiting for it: the programs are told of a bus that is not there
        # instead, so the bridge gives up at once.
        self.env.setdefault("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvak-test-bus")

    def xdo(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=False,
                              capture_output=True, text=True).stdout.strip()

    def windows(self, name):
        out = self.xdo("search", "--onlyvisible", "--name", name)
        return [w for w in out.split() if w]

    def shown_names(self):
        return [self.xdo("getwindowname", w) for w in self.windows(".")]

    def wait_window(self, name, timeout=20.0):
        """The newest visible window whose name matches the pattern."""
        try:
            return wait_until(lambda: (self.windows(name) or [None])[-1], timeout, 0.1,
                              f"a window named {name!r}")
        except ScenarioFailed as e:
            raise ScenarioFailed(f"{e}; shown: {self.shown_names()}") from None

    def wait_gone(self, name, timeout=10.0):
        wait_until(lambda: not self.windows(name), timeout, 0.1, f"the window {name!r} to close")

    def geometry(self, window):
        """(x, y, width, height) of a window's client on the screen."""
        geo = self.xdo("getwindowgeometry", "--shell", window)
        vals = dict(line.split("=") for line in geo.splitlines() if "=" in line)
        return int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"])

    def grab(self, box=None):
        """The screen, or the box (x, y, width, height) of it, as rows of (r, g, b)."""
        args = ["import", "-window", "root"]
        if box:
            x, y, w, h = box
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        raw = subprocess.run(args + ["-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, check=True).stdout
        parts = raw.split(maxsplit=4)
        w, h = int(parts[1]), int(parts[2])
        pix = parts[4]
        return [[tuple(pix[3 * (y * w + x): 3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)]

    def shot(self, path):
        if path:
            subprocess.run(["import", "-window", "root", path], env=self.env, check=False)

    def focus(self, window):
        self.xdo("windowactivate", "--sync", window)
        self.xdo("windowfocus", "--sync", window)

    def dialogs(self, main_window):
        """Visible windows other than the main one, newest last."""
        return [w for w in self.windows(".") if w != main_window]

    def wait_still(self, box, timeout=15.0, quiet=0.3):
        """Waits until the box shows the same pixels for `quiet` seconds."""
        last = [self.grab(box), time.monotonic()]

        def settled():
            now = self.grab(box)
            if now != last[0]:
                last[0], last[1] = now, time.monotonic()
                return False
            return time.monotonic() - last[1] >= quiet

        wait_until(settled, timeout, 0.05, "the screen to settle")
        return last[0]


def _start_xvfb(width, height):
    """Starts one Xvfb; returns (process, display number or None)."""
    read_end, write_end = os.pipe()
    # -noreset: an X server resets when its last client leaves and refuses
    # connections meanwhile; a scenario that restarts a program (or runs
    # xdotool between programs) would then meet a display it cannot reach.
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as f:
        while not number.endswith(b"\n"):
            chunk = f.read(1)
            if not chunk:
                break
            number += chunk
    return proc, (number.decode().strip() or None)


def _accepts_clients(proc, number, seconds=10):
    """True once the server takes a connection on its socket, False if it ends
    or does not within the time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return False
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(f"/tmp/.X11-unix/X{number}")
                return True
            except OSError:
                pass
        time.sleep(0.05)
    return False


@contextlib.contextmanager
def x_server(width=1280, height=1024):
    """A private Xvfb on a display number it picks itself, so no other server on
    this machine can be taken for ours. A program is started on it only once it
    takes clients: with other servers starting at the same moment, one may lose
    its display and end, and then another is started. Yields a Screen."""
    for _ in range(3):
        proc, number = _start_xvfb(width, height)
        if number is not None and _accepts_clients(proc, number):
            break
        stop(proc)
    else:
        raise ScenarioFailed("Xvfb did not start")
    try:
        yield Screen(":" + number)
    finally:
        stop(proc)


def stop(proc, patience=10):
    """Ends a process we started: politely, then for sure."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(patience)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# ---- the programs ---------------------------------------------------------------

class Program:
    def __init__(self, proc, window, log_path):
        self.proc, self.window, self.log_path = proc, window, log_path

    def log(self):
        return open(self.log_path, errors="replace").read()

    def alive(self):
        return self.proc.poll() is None


def limited(file_size):
    """What the child runs before the program: a file size limit (RLIMIT_FSIZE,
    in bytes) as a full disk would set. SIGXFSZ keeps its default action (a
    write past the limit kills the process): Python ignores it for itself, and
    Popen's restore_signals (on by default, asserted in program()) gives the
    child the default back, so only the program's own handling keeps it alive."""
    def apply():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
    return apply


@contextlib.contextmanager
def program(screen, folder, name, caption, env=None, timeout=45, file_size=None):
    """Starts the program `name` of the folder (so its settings land there), waits
    for its main window, yields a Program and ends the program after. With
    file_size, it runs under that file size limit (see limited())."""
    run_env = dict(screen.env, QT_QPA_PLATFORM="xcb", ASAN_OPTIONS="detect_leaks=0", **(env or {}))
    log_path = os.path.join(folder, "..", name + ".log")
    log = open(log_path, "ab")
    proc = subprocess.Popen([os.path.join(folder, name)], cwd=folder, env=run_env,
                            stdout=subprocess.DEVNULL, stderr=log, restore_signals=True,
                            preexec_fn=limited(file_size) if file_size is not None else None)
    try:
        try:
            window = screen.wait_window(caption, timeout=timeout)
        except ScenarioFailed:
            print(name, "exit code:", proc.poll())
            raise
        yield Program(proc, window, log_path)
    finally:
        stop(proc)
        log.close()


def client_box(screen, window):
    """The game's client area (below the menu bar) on the screen."""
    x, y, w, h = screen.geometry(window)
    return x, y + h - CLIENT_HEIGHT, CLIENT_WIDTH, CLIENT_HEIGHT


@contextlib.contextmanager
def game(screen, folder, env=None, file_size=None):
    """The game, its intro burst over, its window focused."""
    with program(screen, folder, "vexil", GAME_CAPTION, env, file_size=file_size) as vexil:
        screen.wait_still(client_box(screen, vexil.window))
        screen.focus(vexil.window)
        yield vexil


@contextlib.contextmanager
def tessura(screen, folder):
    with program(screen, folder, "vexiledit", TESSURA_CAPTION) as edit:
        screen.focus(edit.window)
        yield edit


def load_stage(screen, keys, caption_tail):
    """Loads a stage with its menu key; returns the main window once it names the stage."""
    screen.xdo("key", keys)
    return screen.wait_window(caption_tail, timeout=10)


def find_course(screen, pic, window, timeout=10.0, samples=None, grab=None, interval=0.2):
    """Screen position of the course picture's top-left pixel inside the window,
    matched on the sample pixels (spread over the whole course unless given).
    grab(box) reads the screen (Screen.grab unless given)."""
    wx, wy, _, _ = screen.geometry(window)
    samples = samples or [(x, y) for y in range(8, 352, 23) for x in range(8, 472, 29)]
    grab = grab or screen.grab

    def look():
        shot = grab((wx, wy, 480 + 12, 360 + 80))
        for dy in range(0, 80):
            for dx in range(0, 12):
                if all(shot[dy + y][dx + x] == pic[y][x] for x, y in samples):
                    return wx + dx, wy + dy
        return None

    return wait_until(look, timeout, interval, "the course picture on screen")


def answer_dialog(screen, main_window, timeout=10.0):
    """Waits for a modal box over the main window, presses Return on it and
    waits until it has closed."""
    box = wait_until(lambda: (screen.dialogs(main_window) or [None])[-1], timeout, 0.1, "a dialog")
    screen.focus(box)
    screen.xdo("key", "Return")
    wait_until(lambda: box not in screen.windows("."), timeout, 0.05, "the dialog to close")
    return box


def answer_dialogs_until(screen, main_window, done, limit=12, timeout=10.0):
    """Answers boxes one by one until done() holds; returns done()'s value."""
    for _ in range(limit):
        wait_until(lambda: done() or screen.dialogs(main_window), timeout, 0.1, "a dialog or the end")
        value = done()
        if value:
            return value
        answer_dialog(screen, main_window, timeout)
    return wait_until(done, timeout, 0.1, "the end of the dialogs")


def answer_clear_messages(screen, main_window, timeout=20.0, quiet=1.0):
    """Answers a clear's messages one by one, from the first (once its burst is
    over) until no other follows within `quiet` seconds; returns how many there
    were. (What the clear earned is on disk from the goal on, so the file tells
    nothing about how far the messages are.)"""
    wait_until(lambda: screen.dialogs(main_window), timeout, 0.05, "the clear's first message")
    answered = 0
    while True:
        answer_dialog(screen, main_window)
        answered += 1
        try:
            wait_until(lambda: screen.dialogs(main_window), quiet, 0.05, "another message")
        except ScenarioFailed:
            return answered


def choose_first_file(screen, caption_tail=None):
    """Ctrl+O, then a double click on the first file of the chooser's file list
    (the list is at (8, 8) of the chooser). With caption_tail, waits until the
    main window's caption names the chosen file; otherwise until the chooser
    has closed."""
    screen.xdo("key", "ctrl+o")
    chooser = screen.wait_window(CHOOSER_CAPTION, timeout=10)
    x, y, _, _ = screen.geometry(chooser)
    move_to(screen, x + 40, y + 16)
    screen.xdo("click", "--repeat", 2, "--delay", 80, 1)
    screen.wait_gone(CHOOSER_CAPTION)
    if caption_tail:
        return screen.wait_window(caption_tail, timeout=10)
    return None


def clock_box(origin):
    x, y, w, h = CLOCK_BOX
    return origin[0] + x, origin[1] + y, w, h


def clock_shows_digits(screen, origin):
    """True when the clock shows text (yellow on black)."""
    return any(r > 150 and g > 150 and b < 100 for row in screen.grab(clock_box(origin)) for r, g, b in row)


def go_shown(screen, origin):
    """True when the red "Go!" of a started run is up (its left part, beside
    where the countdown lamp shows)."""
    box = (origin[0] + 480, origin[1] + 96, 32, 80)
    return any(r > 200 and g < 80 and b < 80 for row in screen.grab(box) for r, g, b in row)


def move_to(screen, x, y):
    screen.xdo("mousemove", x, y)
    wait_until(lambda: screen.xdo("getmouselocation").startswith(f"x:{x} y:{y} "), 5, 0.05,
               f"the pointer at {(x, y)}")


def hold_on_start(screen, origin, point, timeout=20.0):
    """Presses the left button on the start area and holds it through the
    countdown: returns once the run has started ("Go!" is up)."""
    move_to(screen, origin[0] + point[0], origin[1] + point[1])
    screen.xdo("mousedown", 1)
    wait_until(lambda: go_shown(screen, origin), timeout, 0.05, "the run to start (\"Go!\")")


def follow(screen, origin, points, step=3, pause=0.004):
    """Moves the held pointer along the points, in one xdotool call."""
    ox, oy = origin
    chain = []
    for x, y in points[::step] + [points[-1]]:
        chain += ["mousemove", ox + x, oy + y, "sleep", str(pause)]
    screen.xdo(*chain)


# ---- scenarios ---------------------------------------------------------------------

def arguments(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--shared", help="the state file of a shared X server and game (shared_game.py)")
    parser.add_argument("--vexil")
    parser.add_argument("--vexiledit")
    parser.add_argument("--coursecheck", help="the course checker, which also verifies best runs")
    parser.add_argument("--course", help="a course picture (new-series stage 1)")
    parser.add_argument("--shots", help="a folder for screenshots")
    return parser.parse_args(argv)


def copy_program(binary, folder):
    """Copies a program into `folder`, with the modules the game loads when
    first needed (lib/zorvak beside the build's bin folder), which a copy
    looks for in `folder`/../lib/zorvak."""
    shutil.copy2(binary, folder)
    modules = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(binary))), "lib", "zorvak")
    if os.path.isdir(modules):
        shutil.copytree(modules, os.path.join(os.path.dirname(os.path.abspath(folder)), "lib", "zorvak"),
                        dirs_exist_ok=True)


def programs_folder(args, work, name="programs"):
    """A folder `name` in `work` holding copies of the programs, so their
    settings files land there. A scenario that plays two players makes a
    second folder under another name."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    for binary in (args.vexil, args.vexiledit):
        if binary:
            copy_program(binary, folder)
    return folder


def verify_best_run(args, path):
    """`coursecheck --verify` on a best-run file of a built-in stage: its exit
    status (0 genuine, 1 not, 2 unreadable) and the line it printed."""
    check(args.coursecheck, "--coursecheck is needed to verify a best run")
    done = subprocess.run([args.coursecheck, "--verify", path], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0"))
    return done.returncode, done.stdout.strip()


def shot_path(args, name):
    return os.path.join(args.shots, name) if args.shots else None


def run_scenario(body):
    """Runs body(args, folder) in a temporary folder of its own (with --shared,
    in the shared game's folder), prints the outcome and exits with 0 on
    success, 1 on failure."""
    args = arguments()
    shared = read_shared(args.shared) if args.shared else None
    work = shared["work"] if shared else tempfile.mkdtemp(prefix="zorvak-e2e-")
    try:
        body(args, shared["folder"] if shared else programs_folder(args, work))
    except ScenarioFailed as e:
        print("FAILED:", e)
        for log in sorted(f for f in os.listdir(work) if f.endswith(".log")):
            text = open(os.path.join(work, log), errors="replace").read()
            if text.strip():
                print(f"--- {log} ---\n{text[-3000:]}")
        sys.exit(1)
    finally:
        if not shared:
            shutil.rmtree(work, ignore_errors=True)
    print("passed")


# ---- one X server and game shared by scenarios ----------------------------------------

def read_shared(path):
    """The shared X server and game: display, process ids, folders."""
    check(os.path.exists(path), f"no shared game at {path} (shared_game.py start)")
    with open(path) as f:
        return json.load(f)


class SharedProgram:
    """The shared game, as Program for a scenario: its window, its log, whether
    it still runs."""

    def __init__(self, pid, window, log_path):
        self.pid, self.window, self.log_path = pid, window, log_path

    def log(self):
        return open(self.log_path, errors="replace").read()

    def alive(self):
        try:
            os.kill(self.pid, 0)
        except OSError:
            return False
        # A zombie is no longer running.
        with open(f"/proc/{self.pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"


def reset_shared_game(screen, vexil):
    """Puts the shared game back as a fresh one shows new-series stage 1: the
    buttons and keys up, every box answered, the stage loaded anew (which
    takes a failure's mark away) and any countdown a run left playing over."""
    screen.xdo("mouseup", 1)
    screen.xdo("keyup", "F2")
    for _ in range(10):
        boxes = screen.dialogs(vexil.window)
        if not boxes:
            break
        screen.focus(boxes[-1])
        screen.xdo("key", "Escape")
        wait_until(lambda: boxes[-1] not in screen.windows("."), 10, 0.05, "a box to close")
    check(not screen.dialogs(vexil.window), f"boxes left open: {screen.shown_names()}")
    screen.focus(vexil.window)
    move_to(screen, 1, 1)
    load_stage(screen, "shift+F1", "ステージ1$")
    # The countdown's steps come a second apart: still for longer than that, it is over.
    screen.wait_still(client_box(screen, vexil.window), timeout=20, quiet=1.3)


@contextlib.contextmanager
def fresh_game(args, folder):
    """(screen, game): a fresh game on its own X server, or with --shared the
    shared one put back as a fresh one shows stage 1."""
    if not args.shared:
        with x_server() as screen, game(screen, folder) as vexil:
            yield screen, vexil
        return
    shared = read_shared(args.shared)
    screen = Screen(shared["display"])
    vexil = SharedProgram(shared["vexil"], shared["window"], shared["log"])
    check(vexil.alive(), "the shared game has ended")
    reset_shared_game(screen, vexil)
    yield screen, vexil
    check(vexil.alive(), "the shared game ended during the scenario")
