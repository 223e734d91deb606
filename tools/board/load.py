#!/usr/bin/env python3
"""The board under load, on SQLite and on PostgreSQL (a cluster of the
script's own), over loopback:

- 100 uploads from 20 clients at once (20 players, 5 runs each, all genuine,
  played through the game model): the latency of each as the client sees it,
  and the verifier's time in it (the board's Server-Timing header);
- the ranking JSON of a course with wrk, side by side with nginx serving the
  very same JSON as a static file: rounds alternate between the two and the
  median of each is kept. Both log a line a request (nginx its access log, the
  board its standard error, each to a file).

Usage: tools/board/load.py --board build/bin/zorvakboard --runs build-test/bin/board_runs
       [--seconds 10] [--connections 32] [--rounds 3]
Needs wrk, nginx and the PostgreSQL server (tools/packages.sh). Prints a
Markdown table of the figures.
"""
import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "board"))

from board_harness import Board, check, course_of, free_port, make_runs, postgres, register, request  # noqa: E402

OPEN_LIMITS = ["--rate-limit", "players-per-address=0/3600", "--rate-limit", "runs-per-address=0/3600",
               "--rate-limit", "runs-per-player=0/3600"]


def percentile(values, p):
    """The nearest-rank percentile: the smallest value with p % of the values at or below it."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def uploads(port, runs):
    """20 clients at once, each a player sending 5 runs: per request
    (latency ms, verify ms)."""
    tokens = [register(port, f"load-{i}") for i in range(20)]
    jobs = [(tokens[i % 20], run) for i, run in enumerate(runs)]

    def send(job):
        token, data = job
        started = time.perf_counter()
        status, headers, _ = request(port, "POST", "/api/runs", data, {"Authorization": f"Bearer {token}"},
                                     timeout=120)
        latency = (time.perf_counter() - started) * 1000
        timing = re.search(r"verify;dur=([0-9.]+)", headers.get("server-timing", ""))
        return status, latency, float(timing.group(1)) if timing else 0.0

    with concurrent.futures.ThreadPoolExecutor(20) as pool:
        results = list(pool.map(send, jobs))
    bad = [r for r in results if r[0] != 201]
    check(not bad, f"uploads not answered 201: {bad[:5]}")
    return [(latency, verify) for _, latency, verify in results]


def wrk(url, seconds, connections):
    done = subprocess.run(["wrk", "-t2", f"-c{connections}", f"-d{seconds}s", "--latency", url],
                          capture_output=True, text=True, timeout=seconds + 60)
    check(done.returncode == 0, f"wrk: {done.stderr}")
    rate = float(re.search(r"Requests/sec:\s+([0-9.]+)", done.stdout).group(1))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", done.stdout)
    check(not errors, f"wrk saw errors on {url}: {done.stdout}")
    p99 = re.search(r"99%\s+([0-9.]+)(us|ms|s)", done.stdout)
    scale = {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)]
    return rate, float(p99.group(1)) * scale


def static_nginx(work, json_bytes):
    root = os.path.join(work, "static")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "ranking.json"), "wb") as f:
        f.write(json_bytes)
    port = free_port()
    user = "user root;\n" if os.geteuid() == 0 else ""
    conf = os.path.join(work, "static-nginx.conf")
    with open(conf, "w") as f:
        f.write(f"{user}worker_processes 2;\npid {work}/static-nginx.pid;\nerror_log {work}/static-nginx.log;\n"
                "events { worker_connections 4096; }\n"
                f"http {{ access_log {work}/static-access.log; client_body_temp_path {work}/body; proxy_temp_path {work}/proxy;\n"
                f"  fastcgi_temp_path {work}/fcgi; uwsgi_temp_path {work}/uwsgi; scgi_temp_path {work}/scgi;\n"
                f"  server {{ listen 127.0.0.1:{port}; root {root};\n"
                "    location / { default_type application/json; } } }\n")
    proc = subprocess.Popen(["nginx", "-p", work, "-c", conf, "-g", "daemon off;"])
    for _ in range(200):
        try:
            if request(port, "GET", "/ranking.json")[0] == 200:
                return proc, port
        except OSError:
            time.sleep(0.05)
    proc.kill()
    raise RuntimeError("nginx did not start")


def measure(args, work, engine, database, runs):
    name = f"load-{engine.lower()}"
    b = Board(args.board, work, name, ["--database", database] + OPEN_LIMITS)
    try:
        results = uploads(b.port, runs)
        latencies = [l for l, _ in results]
        verifies = [v for _, v in results]
        p99 = percentile(latencies, 99)
        at_p99 = max((r for r in results if r[0] <= p99), key=lambda r: r[0])
        course = course_of(runs[0])
        path = f"/api/courses/{course}/runs"
        status, _, body = request(b.port, "GET", path)
        check(status == 200 and len(json.loads(body)) == 20, "the ranking of 20 players")
        proc, static_port = static_nginx(work, body)
        try:
            board_rates, static_rates, board_p99, static_p99 = [], [], [], []
            for _ in range(args.rounds):
                rate, tail = wrk(f"http://127.0.0.1:{static_port}/ranking.json", args.seconds, args.connections)
                static_rates.append(rate)
                static_p99.append(tail)
                rate, tail = wrk(f"http://127.0.0.1:{b.port}{path}", args.seconds, args.connections)
                board_rates.append(rate)
                board_p99.append(tail)
        finally:
            proc.terminate()
            proc.wait(10)
        check(b.alive(), "the board ended under load")
        return {
            "engine": engine,
            "uploads": len(results),
            "p50": statistics.median(latencies),
            "p99": p99,
            "max": max(latencies),
            "verify_mean": statistics.mean(verifies),
            "verify_at_p99": at_p99[1],
            "verify_share_p99": at_p99[1] / at_p99[0],
            "verify_share_total": sum(verifies) / sum(latencies),
            "board_rate": statistics.median(board_rates),
            "static_rate": statistics.median(static_rates),
            "board_rates": board_rates,
            "static_rates": static_rates,
            "board_p99": statistics.median(board_p99),
            "static_p99": statistics.median(static_p99),
            "bytes": len(body),
        }
    finally:
        b.terminate()
        b.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True, help="zorvakboard (a release build)")
    parser.add_argument("--runs", required=True, help="board_runs")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--connections", type=int, default=32)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zorvak-load-")
    try:
        # 100 runs: five paces, twenty days each, so every file differs.
        runs = []
        for step in (2, 3, 4, 5, 6):
            runs += make_runs(args.runs, os.path.join(work, f"runs-{step}"), step, 20)
        figures = [measure(args, work, "SQLite", os.path.join(work, "load.sqlite"), runs)]
        with postgres() as pg:
            figures.append(measure(args, work, "PostgreSQL", pg.create("load"), runs))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"\n{os.cpu_count()} cores; wrk -t2 -c{args.connections} -d{args.seconds}s, median of {args.rounds} "
          "rounds alternating with nginx\n")
    print("| figure | SQLite | PostgreSQL |\n|---|---|---|")
    rows = [
        ("100 uploads from 20 clients at once: p50 / p99 / slowest", lambda f: f"{f['p50']:.0f} / {f['p99']:.0f} / {f['max']:.0f} ms"),
        ("the verifier's time: mean / in the p99 upload", lambda f: f"{f['verify_mean']:.1f} / {f['verify_at_p99']:.1f} ms"),
        ("the verifier's share of the p99 upload / of all upload time",
         lambda f: f"{100 * f['verify_share_p99']:.0f} % / {100 * f['verify_share_total']:.0f} %"),
        ("ranking JSON (20 entries) from the board", lambda f: f"{f['board_rate']:.0f} /s (p99 {f['board_p99']:.1f} ms)"),
        ("the same JSON as a static file from nginx", lambda f: f"{f['static_rate']:.0f} /s (p99 {f['static_p99']:.1f} ms)"),
        ("the board's rate against nginx's", lambda f: f"{100 * f['board_rate'] / f['static_rate']:.0f} %"),
    ]
    for label, cell in rows:
        print(f"| {label} | {cell(figures[0])} | {cell(figures[1])} |")
    for f in figures:
        print(f"{f['engine']}: board rounds {[round(r) for r in f['board_rates']]}, nginx rounds "
              f"{[round(r) for r in f['static_rates']]}, {f['bytes']} bytes of JSON")


if __name__ == "__main__":
    main()
