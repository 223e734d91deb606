#!/usr/bin/env python3
"""One X server and one game for the scenarios whose set-up is the same (a
fresh game loading new-series stage 1), so each does not start its own.

    shared_game.py start --state FILE --vexil VEXIL [--vexiledit ...]
    shared_game.py stop --state FILE

start starts a private Xvfb and the game from a fresh temporary folder, waits
for its window and for the title burst to end, writes where they are to FILE
(JSON) and leaves them running; stop ends both and removes the folder. CTest
runs them as the fixture's set-up and clean-up (tests/e2e.cmake); a scenario
takes them with harness.fresh_game() when given --shared FILE.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import (GAME_CAPTION, ScenarioFailed, Screen, _accepts_clients, _start_xvfb, client_box,
                     programs_folder, stop)


def start(args):
    work = tempfile.mkdtemp(prefix="zorvak-e2e-shared-")
    folder = programs_folder(args, work)
    for _ in range(3):
        xvfb, number = _start_xvfb(1280, 1024)
        if number is not None and _accepts_clients(xvfb, number):
            break
        stop(xvfb)
    else:
        raise ScenarioFailed("Xvfb did not start")
    screen = Screen(":" + number)
    log_path = os.path.join(work, "vexil.log")
    env = dict(screen.env, QT_QPA_PLATFORM="xcb", ASAN_OPTIONS="detect_leaks=0")
    with open(log_path, "ab") as log:
        # Its own session and no stream of this script's, so CTest does not
        # wait on it once this script has ended.
        vexil = subprocess.Popen([os.path.join(folder, "vexil")], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
    try:
        window = screen.wait_window(GAME_CAPTION, timeout=45)
        screen.wait_still(client_box(screen, window))
    except ScenarioFailed:
        stop(vexil)
        stop(xvfb)
        print(open(log_path, errors="replace").read()[-3000:])
        raise
    state = {"display": screen.display, "xvfb": xvfb.pid, "vexil": vexil.pid, "window": window,
             "folder": folder, "work": work, "log": log_path}
    with open(args.state, "w") as f:
        json.dump(state, f)
    print("shared game", vexil.pid, "on display", screen.display)


def running(pid):
    """Whether the process runs (a zombie left for its new parent does not)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def end(pid, patience=10):
    """Ends a process this script started earlier: politely, then for sure."""
    if not running(pid):
        return
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + patience
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if running(pid):
        os.kill(pid, signal.SIGKILL)


def finish(args):
    if not os.path.exists(args.state):
        print("no shared game to end")
        return
    with open(args.state) as f:
        state = json.load(f)
    end(state["vexil"])
    end(state["xvfb"])
    shutil.rmtree(state["work"], ignore_errors=True)
    os.remove(args.state)
    print("shared game ended")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("start", "stop"))
    parser.add_argument("--state", required=True)
    parser.add_argument("--vexil")
    parser.add_argument("--vexiledit")
    parser.add_argument("--coursecheck")
    parser.add_argument("--course")
    args = parser.parse_args()
    try:
        (start if args.action == "start" else finish)(args)
    except ScenarioFailed as e:
        print("FAILED:", e)
        sys.exit(1)


if __name__ == "__main__":
    main()
