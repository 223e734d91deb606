#!/usr/bin/env python3
"""An installed copy writes nothing under its prefix, even where it could.

Installs the build with `cmake --install` into a fresh prefix (or, with the
environment variable ZORVAK_INSTALLED_ROOT, uses a package unpacked there:
tools/package_check.sh does), starts the installed game from it (run as root
here, every folder of the prefix can be written), loads stage 1 and ticks the
ghost (Ctrl+G), which the game keeps in Vexil.ini at once. The setting lands in
XDG_CONFIG_HOME/Zorvak/Vexil/Vexil.ini, and every file and folder of the prefix
is as it was: nothing created, removed or written.
"""
from harness import check, game, load_stage, read_ini, run_scenario, wait_until, x_server
import os
import subprocess


def listing(root):
    """Every entry below root with its size and modification time."""
    entries = []
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            entries.append((os.path.relpath(path, root), st.st_size, st.st_mtime_ns))
    return sorted(entries)


def find_programs(prefix):
    for sub in ("games", "bin"):
        if os.path.exists(os.path.join(prefix, sub, "vexil")):
            return os.path.join(prefix, sub)
    return None


def main(args, folder):
    work = os.path.dirname(folder)
    root = os.environ.get("ZORVAK_INSTALLED_ROOT")
    if root:
        prefix = os.path.join(root, "usr")
    else:
        prefix = os.path.join(work, "prefix")
        build = os.path.dirname(os.path.dirname(os.path.abspath(args.vexil)))
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    programs = find_programs(prefix)
    check(programs is not None, f"no installed vexil under {prefix}")
    check(os.path.isfile(os.path.join(prefix, "share", "zorvak", "installed")), "the install marker is missing")
    check(os.access(programs, os.W_OK), f"{programs} cannot be written: nothing would be shown")

    # The harness starts a program from a folder and keeps its log beside that
    # folder: a link to the installed program in a folder of ours keeps the log
    # out of the prefix, and the program still finds its own folder through
    # /proc/self/exe.
    link = os.path.join(work, "installed")
    os.makedirs(link)
    os.symlink(os.path.join(programs, "vexil"), os.path.join(link, "vexil"))
    home = os.path.join(work, "home")
    config = os.path.join(home, ".config")
    os.makedirs(config)
    ini = os.path.join(config, "Zorvak", "Vexil", "Vexil.ini")
    before = listing(prefix)
    with x_server() as screen:
        with game(screen, link, env={"HOME": home, "XDG_CONFIG_HOME": config}):
            load_stage(screen, "shift+F1", "ステージ1$")
            screen.xdo("key", "ctrl+g")
            wait_until(lambda: read_ini(ini).get(("Replay", "Ghost")) == "1", 10, 0.1,
                       "the ghost tick kept in the per-user Vexil.ini")
    after = listing(prefix)
    changed = sorted(set(before) ^ set(after))
    check(not changed, f"the installed copy changed its prefix: {changed[:10]}")
    print("settings in", ini, "; prefix untouched:", len(before), "entries")


if __name__ == "__main__":
    run_scenario(main)
