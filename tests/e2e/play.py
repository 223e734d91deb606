#!/usr/bin/env python3
"""End-to-end play test: the real game under Xvfb, driven with real X input.

1. Starts vexil from a copy in a temporary folder (so its settings file lands
   there), loads new-series stage 1 with Shift+F1, holds the button on the
   start area through the countdown, follows a route computed from the course
   picture into the goal, answers the clear dialogs, and checks the settings
   file on disk: the best time under ステージ1 and the NSCleared code.
2. Starts it again: stage 2 is now unlocked (Shift+F2 loads it).
3. Plays stage 1 into a wall: the run fails and nothing but the settings file
   is written (the settings file itself is unchanged).
4. Opens a copy of the course as a custom course through the file chooser
   (Ctrl+O, a double click on the file) and plays it to the goal: its best time
   is stored under its full path.

Usage: play.py <vexil binary> <stage 1 course .bmp> [screenshot folder]
"""
import collections
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

NEW_STAGE1_CODE = "3A9F1C"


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


def legend(pic):
    return pic[359][0], pic[359][479], pic[0][479]  # start, goal, path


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
    raise SystemExit("no route from start to goal in the course picture")


def start_xvfb():
    """A private X server on a display number it picks itself, so no other
    server on this machine can be taken for ours. Returns (process, ":N")."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as f:
        while not number.endswith(b"\n"):
            chunk = f.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        raise SystemExit("Xvfb did not start")
    return proc, ":" + number.decode().strip()


class Screen:
    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=False,
                              capture_output=True, text=True).stdout.strip()

    def windows(self, name):
        out = self.xdo("search", "--onlyvisible", "--name", name)
        return [w for w in out.split() if w]

    def wait_window(self, name, timeout=20.0):
        end = time.time() + timeout
        while time.time() < end:
            ws = self.windows(name)
            if ws:
                return ws[-1]
            time.sleep(0.1)
        shown = [self.xdo("getwindowname", w) for w in self.xdo("search", "--onlyvisible", "--name", ".").split()]
        raise SystemExit(f"no window named {name!r}; shown: {shown}")

    def grab(self):
        """The screen as rows of (r, g, b)."""
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, check=True).stdout
        parts = raw.split(maxsplit=4)
        w, h = int(parts[1]), int(parts[2])
        pix = parts[4]
        return [[tuple(pix[3 * (y * w + x): 3 * (y * w + x) + 3]) for x in range(w)] for y in range(h)], w, h

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False)


def find_course(screen, pic, window):
    """Screen position of the course picture's top-left pixel inside the window."""
    geo = screen.xdo("getwindowgeometry", "--shell", window)
    vals = dict(line.split("=") for line in geo.splitlines() if "=" in line)
    wx, wy = int(vals["X"]), int(vals["Y"])
    shot, sw, sh = screen.grab()
    samples = [(x, y) for y in range(8, 352, 23) for x in range(8, 472, 29)]
    for dy in range(0, 80):
        for dx in range(0, 12):
            ox, oy = wx + dx, wy + dy
            if ox + 480 > sw or oy + 360 > sh:
                continue
            if all(shot[oy + y][ox + x] == pic[y][x] for x, y in samples):
                return ox, oy
    raise SystemExit("course picture not found on screen")


def read_ini(path):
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


def start_program(screen, folder, program, caption):
    """Starts a program of the folder and waits for its main window."""
    env = dict(screen.env, QT_QPA_PLATFORM="xcb", ASAN_OPTIONS="detect_leaks=0")
    log_path = os.path.join(folder, "..", program + ".log")
    proc = subprocess.Popen([os.path.join(folder, program)], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=open(log_path, "ab"))
    try:
        win = screen.wait_window(caption, timeout=45)
    except SystemExit:
        print(program, "exit code:", proc.poll(), "log:", open(log_path, errors="replace").read()[-2000:])
        raise
    return proc, win


def start_game(screen, folder):
    proc, win = start_program(screen, folder, "vexil", "^Zorvak v2.0$")
    time.sleep(1.5)  # the intro burst
    screen.xdo("windowfocus", win)
    return proc, win


def answer_dialogs(screen, count, main_window):
    """Press Return on each modal box as it appears, newest first."""
    for _ in range(count):
        time.sleep(0.8)
        ids = screen.xdo("search", "--onlyvisible", "--name", ".").split()
        dialogs = [w for w in ids if w != main_window]
        if dialogs:
            screen.xdo("windowfocus", dialogs[-1])
        screen.xdo("key", "Return")


def choose_first_file(screen, caption_tail=None):
    """Ctrl+O, then a double click on the first file of the chooser's file list
    (the list is at (8, 8) of the chooser)."""
    screen.xdo("key", "ctrl+o")
    chooser = screen.wait_window("^ファイル選択$", timeout=10)
    time.sleep(0.5)
    geo = screen.xdo("getwindowgeometry", "--shell", chooser)
    vals = dict(line.split("=") for line in geo.splitlines() if "=" in line)
    screen.xdo("mousemove", int(vals["X"]) + 40, int(vals["Y"]) + 16)
    screen.xdo("click", "--repeat", 2, "--delay", 80, 1)
    if caption_tail:
        return screen.wait_window(caption_tail, timeout=10)
    time.sleep(1.0)
    return None


def play_to(screen, origin, points, hold_countdown=3.4):
    ox, oy = origin
    x0, y0 = points[0]
    screen.xdo("mousemove", ox + x0, oy + y0)
    time.sleep(0.2)
    screen.xdo("mousedown", 1)
    time.sleep(hold_countdown)
    chain = []
    for x, y in points[::3] + [points[-1]]:
        chain += ["mousemove", ox + x, oy + y, "sleep", "0.004"]
    screen.xdo(*chain)
    time.sleep(0.3)


def main():
    vexil, course = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    pic = read_bmp(course)
    points = route(pic)
    work = tempfile.mkdtemp(prefix="zorvak-e2e-")
    folder = os.path.join(work, "game")
    os.makedirs(folder)
    shutil.copy2(vexil, folder)
    xvfb, display = start_xvfb()
    screen = Screen(display)
    ini = os.path.join(folder, "Vexil.ini")
    procs = []
    try:
        # --- 1. clear new-series stage 1 ---------------------------------
        proc, win = start_game(screen, folder)
        procs.append(proc)
        screen.xdo("key", "shift+F1")
        win = screen.wait_window("ステージ1$")
        time.sleep(0.5)
        origin = find_course(screen, pic, win)
        print("course at", origin, "route", len(points), "px")
        play_to(screen, origin, points)
        if shots:
            screen.shot(os.path.join(shots, "e2e-clear.png"))
        # The clear message, Form3, the new best time, the unlock message and
        # the keyword: answer boxes until the progress code is on disk.
        for _ in range(12):
            answer_dialogs(screen, 1, win)
            if ("Settei", "NSCleared") in read_ini(ini):
                break
        if shots:
            screen.shot(os.path.join(shots, "e2e-after.png"))
        answer_dialogs(screen, 1, win)  # the keyword box
        values = read_ini(ini)
        best = values.get(("HighScore", "ステージ1"))
        code = values.get(("Settei", "NSCleared"))
        print("best time:", best, "NSCleared:", code)
        assert best is not None and 0 < int(best) < 3000, f"best time {best!r}"
        assert code == NEW_STAGE1_CODE, f"NSCleared {code!r}"
        proc.terminate()
        proc.wait(10)

        # --- 2. restart: stage 2 is unlocked ------------------------------
        proc, win = start_game(screen, folder)
        procs.append(proc)
        screen.xdo("key", "shift+F2")
        screen.wait_window("ステージ2$", timeout=10)
        print("stage 2 loads after a restart")

        # --- 3. a wall: the run fails and nothing is written ----------------
        screen.xdo("key", "shift+F1")
        win = screen.wait_window("ステージ1$")
        time.sleep(0.5)
        before = open(ini, "rb").read()
        files_before = sorted(os.listdir(folder))
        origin = find_course(screen, pic, win)
        start, goal, path = legend(pic)
        x0, y0 = points[0]
        wall = next((x, y0) for x in range(x0, 480) if pic[y0][x] not in (start, goal, path))
        screen.xdo("mousemove", origin[0] + x0, origin[1] + y0)
        time.sleep(0.2)
        screen.xdo("mousedown", 1)
        time.sleep(3.4)
        screen.xdo("mousemove", origin[0] + wall[0] + 3, origin[1] + wall[1])
        time.sleep(0.15)
        if shots:
            screen.shot(os.path.join(shots, "e2e-failure.png"))
        time.sleep(1.5)
        screen.xdo("mouseup", 1)
        time.sleep(0.5)
        assert screen.windows("ステージ1$"), "the game is still on stage 1"
        assert open(ini, "rb").read() == before, "a failed run changed the settings file"
        assert sorted(os.listdir(folder)) == files_before, "a failed run wrote a file"
        print("the wall run failed and wrote nothing")

        # --- 4. a custom course through the chooser -------------------------
        custom = os.path.join(folder, "mycourse.bmp")
        shutil.copy2(course, custom)
        win = choose_first_file(screen, "mycourse.bmp$")
        time.sleep(0.5)
        origin = find_course(screen, pic, win)
        play_to(screen, origin, points)
        for _ in range(8):
            answer_dialogs(screen, 1, win)
            if ("HighScore", custom) in read_ini(ini):
                break
        best = read_ini(ini).get(("HighScore", custom))
        print("custom course best time:", best)
        assert best is not None and 0 < int(best) < 3000, f"custom best time {best!r}"
        proc.terminate()
        proc.wait(10)
        print("1 passed, 0 failed")
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
