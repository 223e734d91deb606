#!/usr/bin/env python3
"""The board from inside the game, end to end, with the real programs on
loopback: the game under a private Xvfb with real X input, zorvakboard on its
embedded default (an SQLite file of the test's own).

--scenario send: a fresh game whose Vexil.ini names the board and the player
(Alice) clears new-series stage 1 and sends the run with Ctrl+U. The game
registers the name, keeps the token in Board.key (readable by the user alone;
Vexil.ini holds no token) and sends the file it kept: the board's ranking lists
Alice with the time the game stored, and the same file sent again with that
token is answered 200 (the player's own). Bob sends a faster run (played
through the game model). Ctrl+L opens the table window: Bob first, Alice
second. ライバルにする keeps Bob's run as the stage's rival, byte for byte, and
ticks racing it; the next run is raced by the rival's orange diamond riding Bob's track at
Bob's pace; 再生 replays it with the white marker.

--scenario offline: the player (Carol) clears stage 1; the board is stopped
(SIGSTOP: it takes connections and never answers) and Ctrl+U sends. While the
request waits for its timeout, stage 3 is loaded and its hazard clock is read
from the game's tick log (VEXIL_TICK_LOG): it keeps its 50 ms pace. The send is
queued in Outbox/. The game ends, the stopped board is killed and started
again on the same port and database; the next start of the game sends the run
once: one registration, one upload, the outbox empty, Carol ranked.
"""
import argparse
import json
import os
import signal
import stat
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from board_e2e import clear, hundredths, kept_run
from board_harness import Board, Failed, board, check, course_of, free_port, get_json, make_runs, register, \
    run_test, upload, wait_until
from best_run import marker_at, orange, read_best_run, white
from harness import client_box, copy_program, find_course, game, load_stage, read_bmp, read_ini, route, x_server
from rival_run import FAST, SLOW, best_time, clear_stage, on_pace, replays_of, start_go, summary, watch, watch_go

TABLE_CAPTION = "^ランキング - Zorvak$"


def shot(screen, args, name):
    if args.shots:
        screen.shot(os.path.join(args.shots, name))


def programs(args, work):
    folder = os.path.join(work, "programs")
    os.makedirs(folder)
    copy_program(args.vexil, folder)
    return folder


def write_ini(folder, lines):
    with open(os.path.join(folder, "Vexil.ini"), "wb") as f:
        f.write("\r\n".join(lines + [""]).encode("cp932"))


def key_file(folder):
    """Board.key: its mode and the tokens it holds."""
    path = os.path.join(folder, "Board.key")
    check(os.path.isfile(path), "no Board.key beside Vexil.ini")
    mode = stat.S_IMODE(os.stat(path).st_mode)
    tokens = json.load(open(path, encoding="utf-8"))["tokens"]
    return mode, tokens


def check_secret(folder, name):
    """Board.key is the user's alone and holds the name's token; Vexil.ini holds no token."""
    mode, tokens = key_file(folder)
    check(mode == 0o600, f"Board.key has mode {mode:o}, not 600")
    mine = [t["token"] for t in tokens if t["name"] == name]
    check(len(mine) == 1 and len(mine[0]) == 64, f"Board.key holds no token for {name}: {tokens}")
    ini = open(os.path.join(folder, "Vexil.ini"), "rb").read()
    check(mine[0].encode() not in ini.lower() and mine[0].upper().encode() not in ini, "Vexil.ini holds the token")
    check(b"token" not in ini.lower(), "Vexil.ini names a token")
    print(f"Board.key: mode {mode:o}, {len(tokens)} token(s); Vexil.ini holds none")
    return mine[0]


def outbox(folder):
    path = os.path.join(folder, "Outbox")
    return sorted(n for n in os.listdir(path) if n.endswith(".vxr")) if os.path.isdir(path) else []


def ranked(port, course, name):
    """The player's line of the course's ranking on the board."""
    table = get_json(port, f"/api/courses/{course}/runs")
    print("the ranking:", json.dumps(table, ensure_ascii=False))
    return next((e for e in table if e["name"] == name), None)


def faster_run(args, work, than):
    """A run of stage 1 played through the game model, faster than `than` hundredths by over 1.5 s."""
    for step in (10, 16, 24):
        run = make_runs(args.runs, os.path.join(work, f"model-{step}"), step, 1)[0]
        if hundredths(run) < than - 150:
            return run
    raise Failed(f"no model run is faster than {than} hundredths")


def table_lines(log):
    return [line for line in log.splitlines() if " board table " in line]


# ---- sending, the table, the rival -------------------------------------------------------

def send_and_race(args, work):
    folder = programs(args, work)
    pic = read_bmp(args.course)
    points = route(pic)
    data = os.path.join(work, "data")
    with board(args.board, work, "board", [], env={"XDG_DATA_HOME": data}) as b:
        write_ini(folder, ["[Board]", f"Address=http://127.0.0.1:{b.port}", "Name=Alice"])
        # A screen with room for the table window beside the game.
        with x_server(1920, 1200) as screen, game(screen, folder, env={"VEXIL_BOARD_LOG": "1"}) as vexil:
            # A fresh game's first clear: its boxes end with the progress stored.
            try:
                clear_stage(screen, folder, pic, points, SLOW)
            except Failed:
                shot(screen, args, "board-not-cleared.png")
                raise
            kept = wait_until(lambda: kept_run(folder), 10, 0.1, "the best-run file")
            stored = best_time(folder)
            check(hundredths(kept) == stored, f"the kept run says {hundredths(kept)}, HighScore {stored}")

            screen.focus(vexil.window)
            screen.xdo("key", "ctrl+u")
            try:
                wait_until(lambda: "/api/runs -> 201" in vexil.log(), 30, 0.1, "the board's 201 for the run")
            except Failed:
                shot(screen, args, "board-not-sent.png")
                raise
            check("/api/players -> 201" in vexil.log(), "the name was not registered first")
            course = course_of(kept)
            line = ranked(b.port, course, "Alice")
            check(line and line["hundredths"] == stored and line["rank"] == 1,
                  f"Alice ranked with the stored time {stored}: {line}")
            token = check_secret(folder, "Alice")
            status, again = upload(b.port, token, kept)
            check(status == 200 and again["rank"] == 1, f"the kept file again with Alice's token: {status} {again}")
            check(not outbox(folder), f"the outbox still holds {outbox(folder)}")
            screen.wait_still(client_box(screen, vexil.window))
            shot(screen, args, "board-sent.png")

            # The menu and the settings dialog, reached with their keys.
            screen.focus(vexil.window)
            screen.xdo("key", "alt+r")
            screen.xdo("key", "b")
            screen.wait_still(client_box(screen, vexil.window))
            shot(screen, args, "board-menu.png")
            screen.xdo("key", "o")
            settings = screen.wait_window("^ランキングの設定$")
            screen.wait_still(screen.geometry(settings))
            shot(screen, args, "board-settings.png")
            screen.focus(settings)
            screen.xdo("key", "Escape")
            screen.wait_gone("^ランキングの設定$")
            check(read_ini(os.path.join(folder, "Vexil.ini")).get(("Board", "Name")) == "Alice",
                  "cancelling the settings changed them")

            # Bob's faster run.
            bob_run = faster_run(args, work, stored)
            status, placed = upload(b.port, register(b.port, "Bob"), bob_run)
            check(status == 201 and placed["rank"] == 1, f"Bob's run: {status} {placed}")
            with open(os.path.join(work, "bob.vxr"), "wb") as f:
                f.write(bob_run)
            bob = read_best_run(os.path.join(work, "bob.vxr"))

            # The table window: Bob first, Alice second, Alice's own line marked.
            screen.focus(vexil.window)
            screen.xdo("key", "ctrl+l")
            table = screen.wait_window(TABLE_CAPTION)
            shown = wait_until(lambda: [l for l in table_lines(vexil.log()) if "1位 Bob" in l and "2位 Alice" in l],
                               20, 0.1, "the table with Bob and Alice")
            print("the table window:", shown[-1])
            check(f"{stored / 100:.2f}秒" in shown[-1].split("2位 Alice")[1], "Alice's time in the table")
            screen.wait_still((*screen.geometry(table)[:2], 300, 200))
            shot(screen, args, "board-table.png")

            # Bob's run as the rival: ライバルにする on the chosen line (the best).
            screen.focus(table)
            screen.xdo("key", "alt+v")
            rival_name = wait_until(lambda: [n for n in replays_of(folder) if n.endswith("-rival.vxr")], 20, 0.1,
                                    "the rival file in Replays/")
            rival = read_best_run(os.path.join(folder, "Replays", rival_name[0]))
            for field in ("hundredths", "go", "end", "points"):
                check(rival[field] == bob[field], f"the rival file's {field} is not Bob's")
            ini = os.path.join(folder, "Vexil.ini")
            wait_until(lambda: read_ini(ini).get(("Replay", "Rival")) == "1", 10, 0.1, "racing the rival ticked")
            check(best_time(folder) == stored, "taking the rival changed the best time")

            # The next run is raced by Bob's ghost.
            win = vexil.window
            origin = find_course(screen, pic, win)
            go = start_go(screen, origin, points[0])
            own_len = (stored + 300) / 100
            samples = watch(screen, origin, pic, orange, bob, go, "the ghost", args)
            print("ghost:", summary(samples, go))
            on_pace(samples, go, bob, own_len, "the ghost")
            shot(screen, args, "board-ghost.png")
            screen.xdo("mouseup", 1)
            wait_until(lambda: screen.dialogs(win) == [table] and marker_at(screen, origin, pic, orange) is None, 20,
                       0.2, "the ghost gone after the run")
            screen.wait_still(client_box(screen, win))

            # 再生 replays Bob's run.
            screen.xdo("mousemove", 5, 5)
            screen.focus(table)
            screen.xdo("key", "alt+p")
            go = watch_go(screen, origin)
            samples = watch(screen, origin, pic, white, bob, go, "the replay", args)
            print("replay:", summary(samples, go))
            on_pace(samples, go, bob, own_len, "the replay")
    requests = [l for l in b.log().splitlines() if '"POST /api/runs"' in l]
    check(len(requests) == 3, f"the game sent its run once (then the test twice): {requests}")


# ---- the board stopped ------------------------------------------------------------------

def tick_times(log, since, until):
    """The hazard clock's ticks (ms after launch) between two log times."""
    return [float(l.split()[3]) for l in log.splitlines()
            if l.startswith("vexil: tick 2 ") and since <= float(l.split()[3]) <= until]


def board_time(log, pattern):
    """The game's time (ms after launch) of the first board line holding the pattern."""
    for line in log.splitlines():
        if " board " in line and pattern in line:
            return float(line.split()[1])
    return None


def offline(args, work):
    folder = programs(args, work)
    pic = read_bmp(args.course)
    points = route(pic)
    data = os.path.join(work, "data")
    port = free_port()
    listen = ["--listen", f"127.0.0.1:{port}"]
    # Stage 3 open (the new series' level-2 code); the beep, so no sound device is waited on.
    write_ini(folder, ["[Settei]", "Sound=0", "NSCleared=D4172B", "[Board]", f"Address=http://127.0.0.1:{port}",
                       "Name=Carol"])
    stopped = Board(args.board, work, "board-stopped", listen, env={"XDG_DATA_HOME": data})
    try:
        with x_server() as screen:
            with game(screen, folder, env={"VEXIL_BOARD_LOG": "1", "VEXIL_TICK_LOG": "1"}) as vexil:
                clear(screen, folder, pic, points, FAST)
                kept = wait_until(lambda: kept_run(folder), 10, 0.1, "the best-run file")
                stored = best_time(folder)
                os.kill(stopped.proc.pid, signal.SIGSTOP)
                screen.focus(vexil.window)
                screen.xdo("key", "ctrl+u")
                load_stage(screen, "shift+F3", "ステージ3$")
                wait_until(lambda: board_time(vexil.log(), "-> no answer"), 40, 0.1, "the request to time out")
                log = vexil.log()
                sent, given_up = board_time(log, " sent"), board_time(log, "-> no answer")
                ticks = tick_times(log, sent, given_up)
                gaps = [b - a for a, b in zip(ticks, ticks[1:])]
                check(len(gaps) > 100, f"only {len(gaps)} hazard ticks while the request waited")
                within = sum(1 for g in gaps if abs(g - 50) <= 5) / len(gaps)
                print(f"the request waited {given_up - sent:.0f} ms ({[l for l in log.splitlines() if '-> no answer' in l][0].split(' board ')[1]}); "
                      f"stage 3's hazard clock meanwhile: {len(gaps)} gaps, mean {statistics.mean(gaps):.2f} ms, "
                      f"median {statistics.median(gaps):.1f} ms, longest {max(gaps):.1f} ms, "
                      f"{100 * within:.1f} % within 5 ms of 50 ms")
                check(45 <= statistics.mean(gaps) <= 55, f"the hazard clock's mean gap {statistics.mean(gaps):.1f} ms")
                check(max(gaps) < 250, f"the hazard clock stood still for {max(gaps):.0f} ms")
                queued = outbox(folder)
                check(len(queued) == 1 and queued[0] == course_of(kept) + ".vxr", f"the outbox holds {queued}")
                check(open(os.path.join(folder, "Outbox", queued[0]), "rb").read() == kept,
                      "the outbox holds the run the game kept")
                check(not os.path.exists(os.path.join(folder, "Board.key")), "a token kept without an answer")
                shot(screen, args, "board-offline.png")
            # The game has ended; the stopped board goes, and a new one serves the same database.
            stopped.kill()
            with board(args.board, work, "board", listen, env={"XDG_DATA_HOME": data}) as b:
                before = len(open(os.path.join(work, "vexil.log"), errors="replace").read())
                with game(screen, folder, env={"VEXIL_BOARD_LOG": "1"}) as vexil:
                    wait_until(lambda: "/api/runs -> 201" in vexil.log()[before:], 40, 0.1, "the queued run sent")
                    wait_until(lambda: not outbox(folder), 10, 0.1, "the outbox emptied")
                    line = ranked(b.port, course_of(kept), "Carol")
                    check(line and line["hundredths"] == stored, f"Carol ranked with {stored}: {line}")
                    check_secret(folder, "Carol")
                runs = [l for l in b.log().splitlines() if '"POST /api/runs"' in l]
                players = [l for l in b.log().splitlines() if '"POST /api/players"' in l]
                print("the new board's log:", runs + players)
                check(len(runs) == 1 and len(players) == 1, f"sent once: {runs} {players}")
    finally:
        stopped.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", choices=("send", "offline"), required=True)
    parser.add_argument("--vexil", required=True)
    parser.add_argument("--course", required=True, help="new-series stage 1's picture")
    parser.add_argument("--board", required=True, help="zorvakboard")
    parser.add_argument("--runs", required=True, help="board_runs")
    parser.add_argument("--shots")
    args = parser.parse_args()
    body = send_and_race if args.scenario == "send" else offline
    run_test(lambda work: body(args, work), f"zorvak-board-{args.scenario}-")


if __name__ == "__main__":
    main()
