#!/usr/bin/env python3
"""The board at scale and under faults, over loopback, with the real
zorvakboard, a PostgreSQL cluster of the test's own and nginx with the site the
package ships.

- Two boards start together on one PostgreSQL (their migrations take turns);
  behind nginx, a run uploaded through one is listed through the other, and
  nginx spreads the queries over both.
- PostgreSQL stopped under load: while it is down every answer is 503 (none
  is lost or broken, neither board ends); once it is back the boards serve
  again, uploads included.
- kill -9 during a stream of uploads, on PostgreSQL and on SQLite: every
  upload that was answered 201 is on the board when it starts again.
- SIGTERM during a stream of uploads: the board exits with 0 and every upload
  answered 201 is kept.
- Slow clients: heads sent a byte a second do not stop others being served,
  and are cut at the head deadline.
"""
import argparse
import concurrent.futures
import hashlib
import os
import queue
import socket
import threading
import time

from board_harness import Board, board, check, course_of, get_json, make_runs, nginx, postgres, register, request, \
    run_test, upload, wait_until

OPEN_LIMITS = ["--rate-limit", "players-per-address=100000/3600", "--rate-limit", "runs-per-address=100000/3600",
               "--rate-limit", "runs-per-player=100000/3600"]


def sha(data):
    return hashlib.sha256(data).hexdigest()


def two_boards_behind_nginx(args, work, pg, runs):
    url = pg.create("shared")
    boards = [Board(args.board, work, name, ["--database", url, "--trust-proxy", "127.0.0.1"] + OPEN_LIMITS,
                    wait=False) for name in ("one", "two")]
    try:
        for b in boards:
            b.wait_listening()
        one, two = boards
        course = course_of(runs[0])
        # The second board has answered (and kept) the empty table.
        check(get_json(two.port, f"/api/courses/{course}/runs") == [], "an empty table at first")
        token = register(one.port, "Alice")
        status, placed = upload(one.port, token, runs[0])
        check(status == 201 and placed["rank"] == 1, f"upload through the first board: {status} {placed}")
        sent = time.monotonic()
        # It has heard of the change from PostgreSQL by the time it is asked,
        # or a moment later.
        table = wait_until(lambda: get_json(two.port, f"/api/courses/{course}/runs"), 5, 0.002,
                           "the second board to list the upload")
        print(f"listed through the second board {1000 * (time.monotonic() - sent):.1f} ms after the 201")
        check([e["name"] for e in table] == ["Alice"] and table[0]["run"] == sha(runs[0]),
              f"the second board lists it: {table}")
        status, _, body = request(two.port, "GET", f"/api/runs/{sha(runs[0])}")
        check(status == 200 and body == runs[0], "the second board serves the file")
        with nginx(work, [one.port, two.port]) as proxy:
            path = f"/api/courses/{course}/runs"
            for _ in range(20):
                check([e["name"] for e in get_json(proxy.port, path)] == ["Alice"], "the table through nginx")
            served = [b.log().count(f'"GET {path}"') for b in boards]
            print("queries through nginx served by each board:", served)
            check(all(n >= 2 for n in served), f"nginx spread the queries over both boards: {served}")
            # Behind the trusted proxy the boards see the client's own address.
            bob = register(proxy.port, "Bob")
            status, _ = upload(proxy.port, bob, runs[1])
            check(status == 201, f"an upload through nginx: {status}")
            check(any('127.0.0.1 "POST /api/runs"' in b.log() for b in boards), "the upload in a board's log")
            pg_stopped_under_load(pg, boards, proxy, runs[2:40], course)
    finally:
        for b in boards:
            b.close()
    for b in boards:
        check(b.proc.returncode is not None, "board still running")


def pg_stopped_under_load(pg, boards, proxy, runs, course):
    one = boards[0]
    token = register(one.port, "Loader")
    outcomes = []  # (phase, status or the error)
    phase = ["up"]
    stop = threading.Event()
    pending = list(runs)

    def load():
        deadline = time.monotonic() + 90
        n = 0
        while not stop.is_set() and time.monotonic() < deadline and n < 3000:
            n += 1
            try:
                if n % 4 == 0 and pending:
                    status, _ = upload(one.port, token, pending[0], timeout=20)
                    if status == 201:
                        pending.pop(0)
                else:
                    status = request(proxy.port, "GET", f"/api/courses/{course}/runs", timeout=20)[0]
                outcomes.append((phase[0], status))
            except OSError as e:
                outcomes.append((phase[0], repr(e)))
            time.sleep(0.01)

    loaders = [threading.Thread(target=load) for _ in range(3)]
    for t in loaders:
        t.start()
    try:
        wait_until(lambda: sum(1 for p, s in outcomes if s == 200) >= 20, 30, 0.05, "answers before the stop")
        pg.stop()
        phase[0] = "down"
        mark = len(outcomes)
        wait_until(lambda: sum(1 for p, s in outcomes[mark:] if s == 503) >= 20, 60, 0.05, "503 while down")
        down = outcomes[mark:]
        pg.start()
        phase[0] = "back"
        mark = len(outcomes)
        wait_until(lambda: sum(1 for p, s in outcomes[mark:] if s == 201) >= 3
                   and sum(1 for p, s in outcomes[mark:] if s == 200) >= 20, 60, 0.05,
                   "queries and uploads answered again")
    finally:
        stop.set()
        for t in loaders:
            t.join(60)
    print("while PostgreSQL was down:", sorted(set(s for _, s in down), key=str), len(down), "answers")
    wrong = [(p, s) for p, s in outcomes if s not in (200, 201, 503)]
    check(not wrong, f"answers other than 200, 201 and 503: {wrong[:10]}")
    check(all(b.alive() for b in boards), "a board ended while PostgreSQL was down")
    status, _, body = request(one.port, "GET", "/api/health")
    check(status == 200, f"health once PostgreSQL is back: {status} {body!r}")


def stream_then_end(args, work, name, board_args, runs, end):
    """Four players upload the runs one after another; when ten have been
    answered 201 the board is ended (end: "kill" for SIGKILL, "term" for
    SIGTERM). A new board on the same database then holds every run that was
    answered 201."""
    b = Board(args.board, work, name, board_args + OPEN_LIMITS)
    tokens = [register(b.port, f"{name}-{i}") for i in range(4)]
    work_queue = queue.Queue()
    for r in runs:
        work_queue.put(r)
    answered = {}
    lock = threading.Lock()

    def player(token):
        while True:
            try:
                data = work_queue.get_nowait()
            except queue.Empty:
                return
            try:
                status, placed = upload(b.port, token, data, timeout=30)
            except OSError:
                return  # the board is gone
            if status == 201:
                with lock:
                    answered[sha(data)] = (token, data)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        futures = [pool.submit(player, t) for t in tokens]
        wait_until(lambda: len(answered) >= 10, 60, 0.01, "ten uploads answered")
        if end == "kill":
            b.proc.kill()
            status = b.proc.wait(10)
        else:
            status = b.terminate()
        for f in futures:
            f.result(60)
    b.close()
    print(f"{name}: {len(answered)} of {len(runs)} uploads answered 201 before the {end}; exit status {status}")
    check(len(answered) < len(runs), f"the {end} came after every upload")
    if end == "term":
        check(status == 0, f"SIGTERM: exit status {status}")
    with board(args.board, work, name + "-again", board_args) as again:
        for run_sha, (_, data) in answered.items():
            status, _, body = request(again.port, "GET", f"/api/runs/{run_sha}")
            check(status == 200 and body == data, f"an upload answered 201 was lost: {run_sha} ({status})")
        table = get_json(again.port, f"/api/courses/{course_of(runs[0])}/runs")
        check(len(table) == len({t for t, _ in answered.values()}), f"every player who got a 201 is listed: {table}")


def slow_clients(args, work):
    """Heads sent a byte a second: others are served meanwhile, and each slow
    head is cut at the deadline though its bytes keep coming."""
    with board(args.board, work, "slow", ["--database", os.path.join(work, "slow.sqlite"), "--header-timeout", "3"]) \
            as b:
        slow = []
        for _ in range(30):
            s = socket.create_connection(("127.0.0.1", b.port), timeout=5)
            slow.append(s)
        head = b"GET /api/courses HTTP/1.1\r\nHost: board\r\nX-Filler: " + b"a" * 40 + b"\r\n\r\n"
        started = time.monotonic()
        closed = [None] * len(slow)
        served = []
        for i in range(len(head)):
            if time.monotonic() - started > 12:
                break
            for k, s in enumerate(slow):
                if closed[k] is None:
                    try:
                        s.sendall(head[i:i + 1])
                    except OSError:
                        closed[k] = time.monotonic() - started
            t = time.monotonic()
            status = request(b.port, "GET", "/api/courses", timeout=5)[0]
            served.append((status, time.monotonic() - t))
            if all(c is not None for c in closed):
                break
            time.sleep(max(0.0, 1.0 - (time.monotonic() - t)))
        # A closed connection shows on the next send, or as the end of the stream.
        for k, s in enumerate(slow):
            if closed[k] is None:
                s.settimeout(5)
                try:
                    closed[k] = time.monotonic() - started if s.recv(1) == b"" else None
                except OSError:
                    closed[k] = time.monotonic() - started
            s.close()
        print("slow heads cut after", sorted(round(c, 1) for c in closed if c is not None), "s; others served in",
              round(max(t for _, t in served), 3), "s at most")
        check(all(status == 200 for status, _ in served), f"others not served: {served}")
        check(max(t for _, t in served) < 2, f"others waited: {served}")
        check(all(c is not None and c < 8 for c in closed), f"slow heads not cut at the deadline: {closed}")


def every_fault(args, work):
    runs = make_runs(args.runs, os.path.join(work, "runs"), 5, 80)
    check(len(set(runs)) == 80, "80 different runs")
    with postgres() as pg:
        two_boards_behind_nginx(args, work, pg, runs)
        stream_then_end(args, work, "killed-pg", ["--database", pg.create("killed")], runs[:60], "kill")
        stream_then_end(args, work, "stopped-pg", ["--database", pg.create("stopped")], runs[:60], "term")
    stream_then_end(args, work, "killed-sqlite", ["--database", os.path.join(work, "killed.sqlite")], runs[:60],
                    "kill")
    slow_clients(args, work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True, help="zorvakboard")
    parser.add_argument("--runs", required=True, help="board_runs")
    args = parser.parse_args()
    run_test(lambda work: every_fault(args, work), "zorvak-scale-")


if __name__ == "__main__":
    main()
