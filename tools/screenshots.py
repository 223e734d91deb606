#!/usr/bin/env python3
"""Takes the screenshots the AppStream metadata shows, with the end-to-end
harness: the game with new-series stage 1 loaded, and Tessura with the same
course opened. Writes assets/screenshots/zorvak-stage1.png and tessura.png.

    tools/screenshots.py --vexil build/bin/vexil --vexiledit build/bin/vexiledit

With --set DIR it takes instead a whole set of what a player sees, one PNG of
the screen each, into DIR: the title, stage 1 at zoom 1 and 2, every menu, the
about box, the colour check, the quit question, a wall run's failure mark and
the statistics window, a clear with each of its boxes, and Tessura. Two sets
taken from two builds are compared pixel by pixel with --compare:

    tools/screenshots.py --set /tmp/before --vexil old/vexil --vexiledit old/vexiledit
    tools/screenshots.py --set /tmp/after
    tools/screenshots.py --compare /tmp/before /tmp/after

(ImageMagick's `compare -metric AE`: the number of pixels that differ). The
first box of a clear names the clear's time, which depends on how fast the
pointer went: it is compared apart from the rest.

With --docs DIR it takes the screens the README shows, into DIR (committed in
docs/screenshots/): the title screen; stage 3 just loaded with the pointer
over the side panel (the shutter whole); the statistics window over a log of
forty tries on stage 3 written for it; and the own ghost beside the rival, a
second into a run on stage 1 after a clear (its best run kept as the rival too).

The programs run under a private Xvfb from a temporary folder, so no settings
of the player's are read or written.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import (answer_clear_messages, choose_first_file, copy_program, clock_shows_digits, find_course,  # noqa: E402
                     follow, game, hold_on_start, legend, load_stage, move_to, read_bmp, route, tessura,
                     wait_until, x_server)
from best_run import cyan, marker_at, orange  # noqa: E402

# The first box of a clear names its time.
TIMED_SHOTS = ("clear-1.png",)
# After a clear the panel's clock and best time show how fast it went: these
# boxes of the client area (x, y, width, height) are left out of the comparison
# of the clear's screens.
CLEAR_TIME_BOXES = ((488, 8, 129, 73), (488, 288, 105, 25))


def save_window(screen, window, path):
    x, y, w, h = screen.geometry(window)
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   env=screen.env, check=True)
    print("wrote", path, f"({w}x{h})")


def raw_screen(screen):
    return subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=screen.env,
                          capture_output=True, check=True).stdout


def wait_screen_still(screen, quiet=0.5, timeout=15.0):
    """Waits until the whole screen shows the same pixels for `quiet` seconds."""
    last = [raw_screen(screen), time.monotonic()]

    def settled():
        now = raw_screen(screen)
        if now != last[0]:
            last[0], last[1] = now, time.monotonic()
            return False
        return time.monotonic() - last[1] >= quiet

    wait_until(settled, timeout, 0.05, "the screen to settle")


def save_screen(screen, path):
    """The whole screen once it has stood still for a moment."""
    wait_screen_still(screen)
    subprocess.run(["import", "-window", "root", path], env=screen.env, check=True)
    print("wrote", path)


def copy_programs(args, work, course):
    folder = os.path.join(work, "programs")
    os.makedirs(folder)
    for binary in (args.vexil, args.vexiledit):
        copy_program(binary, folder)
    # The chooser starts in the program's folder: the course is the only
    # picture there.
    shutil.copy2(course, os.path.join(folder, "stage1.bmp"))
    return folder


def metadata_shots(args, folder, course):
    pic = read_bmp(course)
    with x_server() as screen:
        with game(screen, folder):
            window = load_stage(screen, "shift+F1", "ステージ1$")
            origin = find_course(screen, pic, window)
            screen.wait_still((origin[0], origin[1], 618, 360))
            save_window(screen, window, os.path.join(args.out, "zorvak-stage1.png"))
        with tessura(screen, folder) as edit:
            choose_first_file(screen)
            origin = find_course(screen, pic, edit.window)
            screen.wait_still((origin[0], origin[1], 480, 360))
            save_window(screen, edit.window, os.path.join(args.out, "tessura.png"))


def dialog_over(screen, window):
    return wait_until(lambda: (screen.dialogs(window) or [None])[-1], 10, 0.1, "a dialog")


def close_with(screen, window, key):
    box = dialog_over(screen, window)
    screen.focus(box)
    screen.xdo("key", key)
    wait_until(lambda: box not in screen.windows("."), 10, 0.05, "the dialog to close")
    screen.focus(window)


def full_set(args, folder, course, out):
    os.makedirs(out, exist_ok=True)
    pic = read_bmp(course)
    start, goal, path = legend(pic)
    points = route(pic)
    shot = lambda name: save_screen(screen, os.path.join(out, name))  # noqa: E731
    with x_server() as screen:
        park = (1279, 1023)
        with game(screen, folder) as vexil:
            win = vexil.window
            move_to(screen, *park)
            shot("title.png")
            for name, keys in (("menu-file.png", ["alt+f", "Right"]), ("menu-settings.png", ["alt+s", "Right"]),
                               ("menu-view.png", ["alt+v", "Right"]), ("menu-records.png", ["alt+r"]),
                               ("menu-help.png", ["alt+h"])):
                for k in keys:
                    screen.xdo("key", k)
                shot(name)
                screen.xdo("key", "Escape", "Escape", "Escape")
                wait_screen_still(screen, quiet=0.3)
            screen.xdo("key", "ctrl+a")
            dialog_over(screen, win)
            shot("about.png")
            close_with(screen, win, "Return")
            screen.xdo("key", "ctrl+q")
            dialog_over(screen, win)
            shot("quit-question.png")
            close_with(screen, win, "Escape")

            win = load_stage(screen, "shift+F1", "ステージ1$")
            origin = find_course(screen, pic, win)
            move_to(screen, *park)
            shot("stage1.png")
            screen.xdo("key", "alt+c")
            dialog_over(screen, win)
            shot("colour-check.png")
            close_with(screen, win, "Return")
            screen.xdo("key", "ctrl+2")
            shot("stage1-zoom2.png")
            screen.xdo("key", "ctrl+1")
            origin = find_course(screen, pic, win)

            # A run into the wall during the countdown: one jump from the start
            # onto the path, so it ends at the same pixel every time.
            x0, y0 = points[0]
            onto = next((x, y0) for x in range(x0, 480) if pic[y0][x] != start)
            move_to(screen, origin[0] + x0, origin[1] + y0)
            screen.xdo("mousedown", 1)
            wait_until(lambda: clock_shows_digits(screen, origin), 10, 0.05, "the countdown")
            screen.xdo("mousemove", origin[0] + onto[0] + 2, origin[1] + onto[1])
            wait_until(lambda: not clock_shows_digits(screen, origin), 15, 0.05, "the failure")
            screen.xdo("mouseup", 1)
            move_to(screen, *park)
            # The countdown plays on after the failure: the screen stands still once it is over.
            wait_screen_still(screen, quiet=1.5)
            shot("failure-mark.png")
            screen.xdo("key", "ctrl+t")
            screen.wait_window("^成績 - Zorvak$")
            shot("statistics.png")
            # Closed by the X server (there is no window manager to ask).
            for s in screen.windows("^成績 - Zorvak$"):
                screen.xdo("windowclose", s)
            screen.focus(win)

            # A clear, and each box that follows it.
            hold_on_start(screen, origin, points[0])
            follow(screen, origin, points)
            screen.xdo("mouseup", 1)
            move_to(screen, *park)
            with open(os.path.join(out, "origin.txt"), "w") as f:
                f.write(f"{origin[0]} {origin[1]}\n")
            for i in range(1, 8):
                try:
                    box = wait_until(lambda: (screen.dialogs(win) or [None])[-1], 5, 0.1, "a box")
                except AssertionError:
                    break
                shot(f"clear-{i}.png")
                screen.focus(box)
                screen.xdo("key", "Return")
                wait_until(lambda: box not in screen.windows("."), 10, 0.05, "the box to close")
            shot("after-clear.png")
        with tessura(screen, folder) as edit:
            choose_first_file(screen)
            find_course(screen, pic, edit.window)
            move_to(screen, *park)
            shot("tessura.png")


# New series, stages 1 to 3 open.
STAGE3_OPEN = "D4172B"


def runs_log(path, pic, path_colour, limit):
    """Runs.csv with forty tries on stage 3 as a player might make them: clears
    getting faster, failures where the course is hard (bunched at three bends
    of the way), by each reason."""
    import random
    rng = random.Random(34)
    way = [(x, y) for y in range(0, 360, 2) for x in range(100, 480, 2) if pic[y][x] == path_colour]
    bends = [min(way, key=lambda p: (p[1], -p[0])), max(way, key=lambda p: (p[1], p[0])),
             max(way, key=lambda p: (p[1], -p[0]))]
    lines = ["when,stage,outcome,seconds,x,y"]
    best = 31.0
    for i in range(40):
        when = f"2025-03-0{1 + i // 15}T2{i % 4}:{10 + i:02d}:00"
        roll = rng.random()
        if roll < 0.3 and i > 4:
            best = max(14.0, best - rng.uniform(0.2, 2.0))
            t = best + rng.uniform(0, 3)
            lines.append(f"{when},ステージ3,clear,{t:.2f},455,330")
            continue
        bx, by = rng.choice(bends)
        x, y = int(bx + rng.gauss(0, 7)), int(by + rng.gauss(0, 7))
        why = rng.choices(["wall", "hazard", "release", "timeout"], [5, 4, 1, 1])[0]
        seconds = f"{limit:.2f}" if why == "timeout" else f"{rng.uniform(2, 20):.2f}"
        if rng.random() < 0.1 and why != "timeout":
            seconds = ""  # before "Go!"
        lines.append(f"{when},ステージ3,{why},{seconds},{x},{y}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def crop_marker(screen, origin, pic, test, start, path):
    """The course around the ghost's marker, once it is well on its way from
    the start, enlarged three times: found and cut from one grab."""
    def away():
        shot = screen.grab((origin[0], origin[1], 480, 360))
        hits = [(x, y) for y in range(360) for x in range(480) if shot[y][x] != pic[y][x] and test(shot[y][x])]
        if len(hits) < 6:
            return None
        cx, cy = sum(x for x, _ in hits) // len(hits), sum(y for _, y in hits) // len(hits)
        if abs(cx - start[0]) + abs(cy - start[1]) <= 120:
            return None
        x0, y0 = min(max(cx - 40, 0), 400), min(max(cy - 30, 0), 300)
        return [row[x0:x0 + 80] for row in shot[y0:y0 + 60]]
    rows = wait_until(away, 15, 0.05, "the ghost on its way")
    ppm = b"P6 80 60 255\n" + bytes(v for row in rows for pixel in row for v in pixel)
    subprocess.run(["convert", "ppm:-", "-scale", "300%", path], input=ppm, check=True)


def docs_shots(args, folder, out):
    os.makedirs(out, exist_ok=True)
    stage1 = read_bmp(os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp"))
    stage3 = read_bmp(os.path.join(ROOT, "assets", "courses", "new-stage-3.bmp"))
    _, _, path3 = legend(stage3)
    with open(os.path.join(folder, "Vexil.ini"), "wb") as f:
        f.write(f"[Settei]\r\nNSCleared={STAGE3_OPEN}\r\n".encode("cp932"))
    runs_log(os.path.join(folder, "Runs.csv"), stage3, path3, 45)
    left = [(x, y) for y in range(8, 352, 17) for x in range(6, 96, 11)]
    with x_server() as screen:
        park = (1279, 1023)
        with game(screen, folder) as vexil:
            move_to(screen, *park)
            wait_screen_still(screen)
            save_window(screen, vexil.window, os.path.join(out, "title.png"))

            # Stage 3 loaded with the pointer over the side panel: the shutter whole at once.
            wx, wy, ww, wh = screen.geometry(vexil.window)
            move_to(screen, wx + 560, wy + wh - 180)
            win = load_stage(screen, "shift+F3", "ステージ3$")
            origin = find_course(screen, stage3, win, samples=left, interval=0.02)
            move_to(screen, origin[0] + 550, origin[1] + 200)
            save_window(screen, win, os.path.join(out, "stage3-pointer-over-panel.png"))

            screen.xdo("key", "ctrl+t")
            stats = screen.wait_window("^成績 - Zorvak$")
            move_to(screen, *park)
            wait_screen_still(screen)
            save_window(screen, stats, os.path.join(out, "statistics.png"))
            for s in screen.windows("^成績 - Zorvak$"):
                screen.xdo("windowclose", s)
            screen.focus(win)

            # A clear of stage 1 keeps its run; the same run kept as the rival.
            win = load_stage(screen, "shift+F1", "ステージ1$")
            origin = find_course(screen, stage1, win)
            points = route(stage1)
            replays = os.path.join(folder, "Replays")
            hold_on_start(screen, origin, points[0])
            follow(screen, origin, points, step=3, pause=0.01)
            # (The run is kept at the goal, before the clear's messages: answer them all.)
            screen.xdo("mouseup", 1)
            answer_clear_messages(screen, win)
            wait_until(lambda: os.path.isdir(replays) and os.listdir(replays), 10, 0.1, "the best run kept")
            own = os.listdir(replays)[0]
            shutil.copy2(os.path.join(replays, own), os.path.join(replays, own[:-len(".vxr")] + "-rival.vxr"))
            shots = []
            for name, keys, test in (("ghost-own.png", ["ctrl+g"], cyan), ("ghost-rival.png", ["alt+r", "v"], orange)):
                screen.focus(win)
                win = load_stage(screen, "shift+F1", "ステージ1$")
                origin = find_course(screen, stage1, win)
                for k in keys:
                    screen.xdo("key", k)
                hold_on_start(screen, origin, points[0])
                shots.append(os.path.join(out, name))
                crop_marker(screen, origin, stage1, test, points[0], shots[-1])
                screen.xdo("mouseup", 1)
                wait_until(lambda: not screen.dialogs(win) and marker_at(screen, origin, stage1, test) is None, 20,
                           0.2, "the run over")
            subprocess.run(["convert", shots[0], "-size", "16x180", "xc:white", shots[1], "+append",
                            os.path.join(out, "ghost-and-rival.png")], check=True)
            for p in shots:
                os.remove(p)
            print("wrote", os.path.join(out, "ghost-and-rival.png"))


def masked(path, origin, work):
    """A copy of the screen with the clear's time boxes painted black."""
    out = os.path.join(work, os.path.basename(os.path.dirname(path)) + "-" + os.path.basename(path))
    draw = []
    for x, y, w, h in CLEAR_TIME_BOXES:
        x0, y0 = origin[0] + x, origin[1] + y
        draw += ["-draw", f"rectangle {x0},{y0} {x0 + w - 1},{y0 + h - 1}"]
    subprocess.run(["convert", path, "-fill", "black", *draw, out], check=True)
    return out


def compare(before, after):
    names = sorted(n for n in set(os.listdir(before)) | set(os.listdir(after)) if n.endswith(".png"))
    origins = [tuple(map(int, open(os.path.join(d, "origin.txt")).read().split())) for d in (before, after)]
    work = tempfile.mkdtemp(prefix="zorvak-compare-")
    worst = 0
    for name in names:
        a, b = os.path.join(before, name), os.path.join(after, name)
        if not (os.path.exists(a) and os.path.exists(b)):
            print(f"{name}: only in {'before' if os.path.exists(a) else 'after'}")
            worst = max(worst, 1)
            continue
        note = ""
        if name.startswith(("clear-", "after-clear")):
            a, b = masked(a, origins[0], work), masked(b, origins[1], work)
            note = " outside the clock and the best time"
        done = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
        differing = done.stderr.strip()
        if name in TIMED_SHOTS:
            note = " (the box names the clear's time)"
        print(f"{name}: {differing} pixels differ{note}")
        if name not in TIMED_SHOTS and differing != "0":
            worst = max(worst, 1)
    shutil.rmtree(work, ignore_errors=True)
    return worst


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vexil", default=os.path.join(ROOT, "build", "bin", "vexil"))
    parser.add_argument("--vexiledit", default=os.path.join(ROOT, "build", "bin", "vexiledit"))
    parser.add_argument("--out", default=os.path.join(ROOT, "assets", "screenshots"))
    parser.add_argument("--set", help="take the whole set of screens into this folder")
    parser.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"), help="compare two sets")
    parser.add_argument("--docs", help="take the README's screens into this folder (docs/screenshots)")
    args = parser.parse_args()
    if args.compare:
        sys.exit(compare(*args.compare))
    course = os.path.join(ROOT, "assets", "courses", "new-stage-1.bmp")
    work = tempfile.mkdtemp(prefix="zorvak-shots-")
    try:
        folder = copy_programs(args, work, course)
        if args.docs:
            docs_shots(args, folder, args.docs)
        elif args.set:
            full_set(args, folder, course, args.set)
        else:
            metadata_shots(args, folder, course)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
