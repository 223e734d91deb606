#!/usr/bin/env python3
"""A friend's run kept as the stage's rival: imported, kept through the
player's own slower clear, raced as the ghost and replayed.

Two players, each with a copy of the programs in a folder of their own. The
friend clears new-series stage 1 fast with real X input and exports the run
(記録 → ベストランを書き出す...: the suggested name is the stage and the time,
and the game says it saved). The player, with no records yet, imports that
file (記録 → ベストランを読み込む..., the file chooser, Yes to the question):
Replays/ gains the stage's "-rival.vxr" file holding the friend's run, and the
player's best time stays unset. The player then clears the stage slower: the
own best-run file appears beside the rival's, and the rival file keeps every
byte. Ticking ライバルと競う after the ghost (they exclude each other) races
the rival: the orange ghost diamond (the own ghost is a cyan ring) rides the
friend's track at the friend's pace and reaches the goal well before the player's own run would have. Finally
ライバルの記録を再生 replays the friend's run: the white marker moves forward
along the friend's track and arrives in the friend's time.
"""
from best_run import cyan, marker_at, orange, nearest_index, read_best_run, white
from harness import (ScenarioFailed, answer_clear_messages, answer_dialog, answer_dialogs_until, check, client_box, find_course, follow,
                     game, go_shown, load_stage, move_to, programs_folder, read_bmp, read_ini, route, run_scenario,
                     shot_path, wait_until, x_server)
import math
import os
import shutil
import time

STAGE = "ステージ1"
FAST = dict(step=4, pause=0.004)   # the friend
SLOW = dict(step=3, pause=0.02)    # the player: well over twice the friend's time


def seconds_text(hundredths):
    """A time as the game writes it: no trailing zeros, no zero before the point."""
    text = f"{hundredths // 100}.{hundredths % 100:02d}".rstrip("0").rstrip(".")
    return text[1:] if text.startswith("0.") else text


def replays_of(folder):
    """The best-run files in the folder's Replays/ (a file being written is
    not one yet: it is renamed into place once whole)."""
    replays = os.path.join(folder, "Replays")
    return sorted(n for n in os.listdir(replays) if n.endswith(".vxr")) if os.path.isdir(replays) else []


def best_time(folder):
    value = read_ini(os.path.join(folder, "Vexil.ini")).get(("HighScore", STAGE))
    return int(value) if value is not None else None


def clear_stage(screen, folder, pic, points, pace):
    """Loads stage 1, clears it along the route at the given pace and answers
    the dialogs; returns the window."""
    ini = os.path.join(folder, "Vexil.ini")
    win = load_stage(screen, "shift+F1", STAGE + "$")
    origin = find_course(screen, pic, win)
    start_go(screen, origin, points[0])
    follow(screen, origin, points, **pace)
    answer_clear_messages(screen, win)
    check(("Settei", "NSCleared") in read_ini(ini), "the unlock is not on disk")
    screen.xdo("mouseup", 1)
    answer_dialogs_until(screen, win, lambda: not screen.dialogs(win))
    return win


def watch_go(screen, origin, timeout=20.0):
    """Waits for "Go!"; returns the window of time (monotonic seconds) in which
    it came up: after the last grab that did not show it began, before the
    first that did ended."""
    end = time.monotonic() + timeout
    before_last = time.monotonic()
    while True:
        before = time.monotonic()
        if go_shown(screen, origin):
            return before_last, time.monotonic()
        check(before < end, "no \"Go!\"")
        before_last = before


def start_go(screen, origin, point):
    """Presses on the start area and holds through the countdown; returns when
    "Go!" came up (see watch_go)."""
    move_to(screen, origin[0] + point[0], origin[1] + point[1])
    screen.xdo("mousedown", 1)
    return watch_go(screen, origin)


def watch(screen, origin, pic, colour, run, go, what, args, timeout=15.0):
    """Grabs the marker of the colour over and over until it reaches the run's
    last point or the end's burst shows. Returns (grab began, grab ended,
    where) for each grab: a point, None (not seen) or "burst"."""
    last = run["points"][-1][1:]
    samples = []
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        before = time.monotonic()
        at = marker_at(screen, origin, pic, colour)
        samples.append((before, time.monotonic(), at))
        if at == "burst" or (at and math.dist(at, last) <= 3):
            return samples
        if at and len([s for s in samples if s[2]]) in (2, 5):
            screen.shot(shot_path(args, f"rival-{what.split()[-1]}-{len(samples)}.png"))
    raise ScenarioFailed(f"{what} did not reach the end in {timeout:g} s: {summary(samples, go)}")


def summary(samples, go):
    return [(round(b - go[1], 2), at if isinstance(at, str) or at is None else (round(at[0]), round(at[1])))
            for b, _, at in samples]


def track_between(run, since, until):
    """The run's track from `since` to `until` seconds after its "Go!" (the
    last point holds after the end)."""
    go, end = run["go"], run["end"]
    pts = [(x, y) for ms, x, y in run["points"] if since * 1000 <= ms - go <= until * 1000]
    # The point that holds at `since`, and the one that holds after the end.
    held = [(x, y) for ms, x, y in run["points"] if ms - go <= since * 1000][-1:]
    if (end - go) <= until * 1000:
        held.append(run["points"][-1][1:])
    return pts + held


def on_pace(samples, go, rival, own_len, what):
    """Each marker seen lies on the rival's track where the rival was at that
    time after "Go!", moving forward, and the end is reached in the rival's
    time: the player's own (slower) run would still be on its way."""
    seen = [(b, a, at) for b, a, at in samples if at and at != "burst"]
    check(len(seen) >= 3, f"{what} was seen {len(seen)} times")
    slack = 0.3  # a clock tick, frames painted late on a busy machine, the grab's own time
    for began, ended, at in seen:
        since, until = began - go[1] - slack, ended - go[0] + slack
        near = track_between(rival, since, until)
        d = min((math.dist(at, q) for q in near), default=math.inf)
        check(d <= 6, f"{what} at {at} is {d:.1f} px off the rival's track {since:.2f}-{until:.2f} s after Go!")
    track = [(x, y) for ms, x, y in rival["points"] if ms >= rival["go"]]
    order = [nearest_index(track, at) for _, _, at in seen]
    check(order == sorted(order) and order[-1] > order[0], f"{what} goes forward: {order}")
    # The end: the last point reached, or the burst drawn.
    began, ended, _ = samples[-1]
    rival_len = (rival["end"] - rival["go"]) / 1000
    check(ended - go[0] + slack >= rival_len, f"{what} ended {ended - go[0]:.2f} s after Go!, before the rival did")
    check(ended - go[0] < own_len - 1, f"{what} ended {ended - go[0]:.2f} s after Go!, not the rival's pace "
          f"({rival_len:.2f} s; the player's own run takes {own_len:.2f} s)")


def course_shown(screen, pic, box, origin):
    """True when the box of the screen shows the course picture."""
    shot = screen.grab(box)
    x0, y0 = box[0] - origin[0], box[1] - origin[1]
    return all(shot[y][x] == pic[y0 + y][x0 + x] for y in range(0, box[3], 4) for x in range(0, box[2], 4))


def menu_item(screen, window, key):
    """Chooses an item of 記録(&R) by its accelerator."""
    screen.focus(window)
    screen.xdo("key", "alt+r")
    screen.xdo("key", key)


def main(args, folder):
    pic = read_bmp(args.course)
    points = route(pic)
    work = os.path.dirname(folder)
    friend = programs_folder(args, work, "friend")
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = {"HOME": home}  # the file choosers open here
    with x_server() as screen:
        # --- the friend: a fast clear, exported --------------------------------
        with game(screen, friend, env) as vexil:
            win = clear_stage(screen, friend, pic, points, FAST)
            fast = best_time(friend)
            wait_until(lambda: replays_of(friend), 10, 0.1, "the friend's best-run file")
            menu_item(screen, vexil.window, "x")
            chooser = screen.wait_window("^ベストランを書き出す$")
            screen.shot(shot_path(args, "rival-export.png"))
            screen.focus(chooser)
            screen.xdo("key", "Return")
            screen.wait_gone("^ベストランを書き出す$")
            # The game says it saved once the file is complete.
            answer_dialog(screen, win)
            check(not screen.dialogs(win), "more than one box after the export")
        exported = f"{STAGE} {seconds_text(fast)}秒.vxr"
        print("friend:", fast, "hundredths; home:", os.listdir(home), "replays:", replays_of(friend))
        check(os.path.isfile(os.path.join(home, exported)), f"exported as {exported!r}: {os.listdir(home)}")
        sent = open(os.path.join(home, exported), "rb").read()
        check(sent == open(os.path.join(friend, "Replays", replays_of(friend)[0]), "rb").read(),
              "the exported file is the friend's best run")
        friend_run = read_best_run(os.path.join(home, exported))
        check(friend_run["hundredths"] == fast, f"the friend's file says {friend_run['hundredths']}, not {fast}")
        # The file as the player received it, under a plain name to type.
        received = os.path.join(home, "friend.vxr")
        shutil.copyfile(os.path.join(home, exported), received)

        # --- the player: imports the friend's run -----------------------------
        with game(screen, folder, env) as vexil:
            win = load_stage(screen, "shift+F1", STAGE + "$")
            origin = find_course(screen, pic, win)
            menu_item(screen, vexil.window, "i")
            chooser = screen.wait_window("^ベストランを読み込む$")
            screen.focus(chooser)
            screen.xdo("type", "--delay", 20, received)
            screen.shot(shot_path(args, "rival-import.png"))
            screen.xdo("key", "Return")
            screen.wait_gone("^ベストランを読み込む$")
            question = wait_until(lambda: (screen.dialogs(win) or [None])[-1], 10, 0.1, "the question")
            screen.focus(question)
            screen.shot(shot_path(args, "rival-question.png"))
            # No is the default: Yes by its accelerator.
            screen.xdo("key", "alt+y")
            wait_until(lambda: question not in screen.windows("."), 10, 0.05, "the question to close")
            rival_name = wait_until(lambda: [n for n in replays_of(folder) if n.endswith("-rival.vxr")], 10, 0.1,
                                    "the rival file in Replays/")
            check(len(replays_of(folder)) == 1 and rival_name[0].startswith(STAGE + "-"),
                  f"only the stage's rival file in Replays/: {replays_of(folder)}")
            rival_path = os.path.join(folder, "Replays", rival_name[0])
            imported = open(rival_path, "rb").read()
            kept = read_best_run(rival_path)
            for field in ("key", "hundredths", "go", "end", "how", "end_point", "points"):
                check(kept[field] == friend_run[field], f"the rival file's {field} is not the friend's")
            check(best_time(folder) is None, f"the import set a best time: {best_time(folder)}")
            screen.shot(shot_path(args, "rival-imported.png"))

            # --- the player's own slower clear keeps the rival --------------------
            clear_stage(screen, folder, pic, points, SLOW)
            slow = best_time(folder)
            print("player:", slow, "hundredths")
            check(slow is not None and slow > 2 * fast, f"the player's clear {slow} is not slower than {fast}")
            own = wait_until(lambda: [n for n in replays_of(folder) if n != rival_name[0]], 10, 0.1,
                             "the player's own best-run file")
            check(replays_of(folder) == sorted(rival_name + own) and own[0] == rival_name[0][:-len("-rival.vxr")]
                  + ".vxr", f"the own best run beside the rival's: {replays_of(folder)}")
            check(open(rival_path, "rb").read() == imported, "the rival file changed at the player's clear")
            mine = read_best_run(os.path.join(folder, "Replays", own[0]))
            check(mine["hundredths"] == slow and mine["key"] == STAGE, f"own best run {mine['hundredths']}")

            # Racing the rival, chosen after the own ghost: they exclude each other.
            ini = os.path.join(folder, "Vexil.ini")
            screen.focus(vexil.window)
            screen.xdo("key", "ctrl+g")
            wait_until(lambda: read_ini(ini).get(("Replay", "Ghost")) == "1", 5, 0.1, "the ghost tick kept")
            menu_item(screen, vexil.window, "v")
            wait_until(lambda: (read_ini(ini).get(("Replay", "Rival")), read_ini(ini).get(("Replay", "Ghost")))
                       == ("1", "0"), 5, 0.1, "racing the rival kept, the own ghost unticked")

        # --- the next session: the rival raced and replayed ------------------------
        # Both runs and the choice come back from disk.
        with game(screen, folder, env) as vexil:
            win = load_stage(screen, "shift+F1", STAGE + "$")
            origin = find_course(screen, pic, win)
            # The menu shows the choice (for the screenshot): over the course, below its title.
            screen.xdo("key", "alt+r")
            under_menu = (origin[0] + 300, origin[1] + 10, 150, 100)
            wait_until(lambda: not course_shown(screen, pic, under_menu, origin), 5, 0.05, "the menu 記録")
            screen.shot(shot_path(args, "rival-menu.png"))
            screen.xdo("key", "Escape")
            screen.xdo("key", "Escape")
            wait_until(lambda: course_shown(screen, pic, under_menu, origin), 5, 0.05, "the menu closed")

            friend_len = (friend_run["end"] - friend_run["go"]) / 1000
            own_len = (mine["end"] - mine["go"]) / 1000
            go = start_go(screen, origin, points[0])
            samples = watch(screen, origin, pic, orange, friend_run, go, "the ghost", args)
            check(marker_at(screen, origin, pic, cyan) is None, "the rival drawn as the own ghost's cyan ring")
            print("ghost:", summary(samples, go))
            on_pace(samples, go, friend_run, own_len, "the ghost")
            screen.xdo("mouseup", 1)
            # The let-go ends the run: its burst is drawn, then the place it
            # ended is marked and the ghost is gone.
            wait_until(lambda: not screen.dialogs(win) and marker_at(screen, origin, pic, orange) is None, 20, 0.2,
                       "the ghost gone after the run")
            screen.wait_still(client_box(screen, win))
            screen.shot(shot_path(args, "rival-released.png"))

            # --- the rival's replay ---------------------------------------------------
            move_to(screen, 5, 5)  # the real pointer away from the window
            menu_item(screen, vexil.window, "w")
            go = watch_go(screen, origin)
            samples = watch(screen, origin, pic, white, friend_run, go, "the replay", args)
            print("replay:", summary(samples, go))
            on_pace(samples, go, friend_run, own_len, "the replay")
            wait_until(lambda: find_course(screen, pic, win) and marker_at(screen, origin, pic, white) is None,
                       15, 0.2, "the end of the replay")
            check(best_time(folder) == slow and open(rival_path, "rb").read() == imported,
                  "racing and replaying the rival changed a record")
            print(f"rival {friend_len:.2f} s, own {own_len:.2f} s")


if __name__ == "__main__":
    run_scenario(main)
