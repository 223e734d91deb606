"""Helpers for the board's end-to-end tests and load script: the real
zorvakboard on a loopback port, a PostgreSQL cluster of the test's own, nginx in
front with the site the package ships, and HTTP over loopback only.

Every wait polls for what the processes say or answer; every loop is bounded in
count and time."""
import contextlib
import glob
import http.client
import json
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from harness import ScenarioFailed as Failed, check, wait_until  # noqa: E402


def run_test(body, prefix):
    """Runs body(work) in a temporary folder of its own; on a failure prints
    it with the tail of each log the test left there. Exits with 0 or 1."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        body(work)
    except Failed as e:
        print("FAILED:", e)
        for log in sorted(f for f in os.listdir(work) if f.endswith(".log")):
            text = open(os.path.join(work, log), errors="replace").read()
            if text.strip():
                print(f"--- {log} ---\n{text[-3000:]}")
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("passed")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---- HTTP ----------------------------------------------------------------------

def request(port, method, path, body=None, headers=None, timeout=30):
    """One request to 127.0.0.1:port on a connection of its own: (status,
    headers as a dict with lower-case names, body bytes)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        r = conn.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    finally:
        conn.close()


def get_json(port, path):
    status, _, body = request(port, "GET", path)
    check(status == 200, f"GET {path}: {status} {body[:300]!r}")
    return json.loads(body)


def register(port, name):
    status, _, body = request(port, "POST", "/api/players", json.dumps({"name": name}).encode(),
                              {"Content-Type": "application/json"})
    check(status == 201, f"registering {name!r}: {status} {body!r}")
    return json.loads(body)["token"]


def upload(port, token, data, timeout=60):
    """POST /api/runs: (status, the answer as JSON or None)."""
    status, _, body = request(port, "POST", "/api/runs", data,
                              {"Authorization": f"Bearer {token}", "Content-Type": "application/octet-stream"},
                              timeout=timeout)
    try:
        return status, json.loads(body)
    except ValueError:
        return status, None


def course_of(run_bytes):
    """The course checksum a best-run file carries (offset 8, 32 bytes)."""
    return run_bytes[8:40].hex()


# ---- zorvakboard ------------------------------------------------------------------

class Board:
    """A zorvakboard process; its standard error goes to a log file."""

    def __init__(self, binary, work, name, args, env=None, wait=True):
        self.log_path = os.path.join(work, f"{name}.log")
        self.log_file = open(self.log_path, "ab")
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        environment.update(env or {})
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0"] + args, stdout=self.log_file,
                                     stderr=self.log_file, env=environment)
        self.name = name
        self.port = self.wait_listening() if wait else None

    def wait_listening(self):
        self.port = wait_until(self._port, 60, 0.05, f"{self.name} to listen")
        return self.port

    def _port(self):
        check(self.proc.poll() is None, f"zorvakboard ended with {self.proc.returncode}:\n{self.log()[-3000:]}")
        found = re.findall(r"listening on http://127\.0\.0\.1:(\d+)", self.log())
        return int(found[-1]) if found else None

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def alive(self):
        return self.proc.poll() is None

    def terminate(self, timeout=30):
        """SIGTERM; the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(10)

    def close(self):
        self.kill()
        self.log_file.close()


@contextlib.contextmanager
def board(binary, work, name, args, env=None):
    b = Board(binary, work, name, args, env)
    try:
        yield b
    finally:
        b.close()


def make_runs(tool, folder, step, count):
    """Genuine best-run files made by playing the game model (board_runs)."""
    os.makedirs(folder, exist_ok=True)
    done = subprocess.run([tool, "runs", folder, str(step), str(count)], capture_output=True, text=True,
                          timeout=300, env=dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0"))
    check(done.returncode == 0, f"board_runs: {done.stderr}")
    return [open(p, "rb").read() for p in done.stdout.split()]


def forge(tool, source, target):
    done = subprocess.run([tool, "forge", source, target], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0"))
    check(done.returncode == 0, f"board_runs forge: {done.stderr}")
    return open(target, "rb").read()


# ---- PostgreSQL -------------------------------------------------------------------

def postgres_bin():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"), key=lambda p: int(p.split("/")[4]))
    check(found, "no PostgreSQL server programs (the postgresql package) in /usr/lib/postgresql")
    return os.path.dirname(found[-1])


class Postgres:
    """A cluster in a temporary folder on a free loopback port. initdb refuses
    to run as root: as root the cluster belongs to the postgres user and its
    programs run as that user."""

    def __init__(self):
        self.bin = postgres_bin()
        self.dir = tempfile.mkdtemp(prefix="zorvak-pg-")
        self.as_user = os.geteuid() == 0
        if self.as_user:
            pg = pwd.getpwnam("postgres")
            os.chown(self.dir, pg.pw_uid, pg.pw_gid)
        self.port = free_port()
        self.data = os.path.join(self.dir, "data")
        self._run("initdb", "-D", self.data, "-U", "postgres", "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8",
                  "--no-sync")
        self.start()

    def _run(self, program, *args, check_status=True):
        command = [os.path.join(self.bin, program), *args]
        if self.as_user:
            command = ["runuser", "-u", "postgres", "--"] + command
        done = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if check_status:
            check(done.returncode == 0, f"{program}: {done.stdout}{done.stderr}")
        return done

    def start(self):
        self._run("pg_ctl", "-D", self.data, "-l", os.path.join(self.dir, "log"), "-w", "-t", "60", "-o",
                  f"-c listen_addresses=127.0.0.1 -p {self.port} -c unix_socket_directories={self.dir} "
                  "-c max_connections=300", "start")

    def stop(self):
        self._run("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop", check_status=False)

    def create(self, database):
        self._run("psql", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres", "-d", "postgres", "-qc",
                  f"CREATE DATABASE {database}")
        return self.url(database)

    def url(self, database):
        return f"postgresql://postgres@127.0.0.1:{self.port}/{database}"

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


@contextlib.contextmanager
def postgres():
    pg = Postgres()
    try:
        yield pg
    finally:
        pg.close()


# ---- nginx ------------------------------------------------------------------------

SITE = os.path.join(SOURCE, "assets", "board", "nginx-zorvakboard.conf")


def nginx_config(work, port, upstreams, extra=""):
    """An nginx.conf for a test: the shipped site inside it, listening on the
    test's port, its upstream the test's boards, every file in `work`."""
    site = open(SITE).read()
    servers = "".join(f"    server 127.0.0.1:{p};\n" for p in upstreams)
    site = re.sub(r"upstream zorvakboard \{.*?\n\}", "upstream zorvakboard {\n" + servers + "    keepalive 32;\n}",
                  site, flags=re.S)
    site = re.sub(r"listen 80;", f"listen 127.0.0.1:{port};", site)
    site = re.sub(r"\n\s*listen \[::\]:80;", "", site)
    user = "user root;\n" if os.geteuid() == 0 else ""
    return (f"{user}worker_processes 2;\npid {work}/nginx.pid;\nerror_log {work}/nginx-error.log warn;\n"
            "events { worker_connections 4096; }\n"
            f"http {{\n  access_log off;\n  client_body_temp_path {work}/body;\n  proxy_temp_path {work}/proxy;\n"
            f"  fastcgi_temp_path {work}/fastcgi;\n  uwsgi_temp_path {work}/uwsgi;\n  scgi_temp_path {work}/scgi;\n"
            f"  default_type application/octet-stream;\n{extra}\n{site}\n}}\n")


class Nginx:
    def __init__(self, work, upstreams, extra=""):
        self.port = free_port()
        self.work = work
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(nginx_config(work, self.port, upstreams, extra))
        done = subprocess.run(["nginx", "-t", "-p", work, "-c", conf], capture_output=True, text=True)
        check(done.returncode == 0, f"nginx -t: {done.stderr}")
        self.proc = subprocess.Popen(["nginx", "-p", work, "-c", conf, "-g", "daemon off;"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._listening, 20, 0.05, "nginx to listen")

    def _listening(self):
        check(self.proc.poll() is None, f"nginx ended: {open(os.path.join(self.work, 'nginx-error.log')).read()}")
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGQUIT)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)


@contextlib.contextmanager
def nginx(work, upstreams, extra=""):
    n = Nginx(work, upstreams, extra)
    try:
        yield n
    finally:
        n.close()
