#!/usr/bin/env python3
"""Holds tools/packages.sh to what the build really uses.

    python3 tools/check_packages.py [--without NAME]... BUILD_DIR

Every file the build used from the system must come from a package that
tools/packages.sh names, or from a package that one of those names pulls in by
Depends or Pre-Depends (a package only recommended is not installed by ./run and
./test, which install without recommendations). The files looked at:

  - the package configuration files CMake loaded (each <Name>_DIR of the cache),
    the programs and libraries it found (make or ninja, the compiler, gzip, the
    X11 library) and the libraries the programs link, both for a plain build as
    ./run configures it (a fresh configure in a temporary folder) and for the
    test build in BUILD_DIR;
  - every system header the compiler read for BUILD_DIR's objects (their .o.d
    dependency files);
  - what the programs load at run time (the Qt platform and multimedia plugins,
    Qt's Japanese texts, the IPA font) and the commands the tests run (Xvfb,
    xdotool, ImageMagick, lintian, ...): the table RUNTIME below.

What a plain build and the programs need must come from the lists ./run
installs; what only the tests need may come from TEST_PACKAGES. Exits with 0
when every file is accounted for, 1 otherwise (naming the file and the package
it comes from), 2 when the check cannot run.

--without NAME checks the lists as if NAME were not on them: the check's own
test, which must find the package missing.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What the build does not show: files the programs load at run time and
# commands the tests, the end-to-end harness and the package check run. Each
# row: the purpose ("run": ./run; "test": ./test), then a file pattern, or a
# command looked up on the path.
RUNTIME = [
    ("run", "/usr/lib/*/qt6/plugins/platforms/libqxcb.so"),
    ("run", "/usr/lib/*/qt6/plugins/multimedia/*.so"),
    ("run", "/usr/share/qt6/translations/qtbase_ja.qm"),
    ("run", "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"),
    ("test", "/usr/lib/*/qt6/plugins/platforms/libqoffscreen.so"),
    ("test", "command:python3"),
    ("test", "command:Xvfb"),
    ("test", "command:xdotool"),
    ("test", "command:import"),
    ("test", "command:identify"),
    ("test", "command:lintian"),
    ("test", "command:appstreamcli"),
    ("test", "command:desktop-file-validate"),
    ("test", "command:man"),
    ("test", "command:dpkg-deb"),
    ("test", "command:dpkg-shlibdeps"),
    ("test", "command:file"),
]

# Folders that no package owns files in: what is there was put by hand.
LOCAL = ("/usr/local/", "/opt/", "/root/", "/home/")


def fail_to_run(message):
    print(f"check_packages: {message}", file=sys.stderr)
    sys.exit(2)


def package_lists(without):
    """The packages ./run and ./test install, by purpose, less those in without."""
    lists = {}
    for purpose in ("run", "test"):
        done = subprocess.run(["bash", "-c", '. "$1"; packages_for "$2"', "_",
                               os.path.join(ROOT, "tools", "packages.sh"), purpose],
                              capture_output=True, text=True)
        if done.returncode != 0:
            fail_to_run(f"tools/packages.sh: {done.stderr.strip()}")
        lists[purpose] = set(done.stdout.split()) - set(without)
    return lists


def installed_packages():
    """name -> (provides, dependency groups, essential) of every installed
    package; a group is the alternatives of one Depends or Pre-Depends entry."""
    out = subprocess.run(["dpkg-query", "-W", "-f",
                          "${db:Status-Abbrev}\t${Package}\t${Provides}\t${Depends}, ${Pre-Depends}\t${Essential}\n"],
                         capture_output=True, text=True, check=True).stdout

    def names(text):
        # "libfoo (>= 1.2) | bar:any" -> ["libfoo", "bar"]
        return [re.sub(r"[:(\[].*", "", alt).strip() for alt in text.split("|") if alt.strip()]

    packages = {}
    for line in out.splitlines():
        status, name, provides, depends, essential = line.split("\t")
        if not status.startswith("ii"):
            continue
        groups = [names(g) for g in depends.split(",") if g.strip()]
        packages[name] = ([n for p in provides.split(",") for n in names(p)], groups, essential == "yes")
    return packages


def closure(roots, packages):
    """The packages roots bring in through Depends and Pre-Depends, with the
    essential ones every Debian system has: of each dependency, every
    alternative installed here (a virtual name counts as each installed
    package that provides it)."""
    providers = {}
    for name, (provides, _, _) in packages.items():
        for virtual in provides:
            providers.setdefault(virtual, []).append(name)
    seen = set()
    todo = [r for r in roots if r in packages] + [n for n, (_, _, essential) in packages.items() if essential]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        for group in packages[name][1]:
            for alt in group:
                for real in ([alt] if alt in packages else []) + providers.get(alt, []):
                    if real not in seen:
                        todo.append(real)
    return seen


def cache_entries(build):
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_.+-]+):(PATH|FILEPATH)=(.*)$", line.rstrip("\n"))
            if m:
                entries[m.group(1)] = (m.group(2), m.group(3))
    return entries


def real_compiler(compiler):
    """A compiler launcher put in by hand (ccache in /usr/local/bin) stands for
    the packaged compiler it runs: ask the compiler where its own parts are."""
    parts = []
    for prog in ("cc1plus", "collect2"):
        done = subprocess.run([compiler, f"-print-prog-name={prog}"], capture_output=True, text=True)
        if done.returncode == 0 and done.stdout.strip().startswith("/"):
            parts.append(done.stdout.strip())
    return parts


def configured_files(build, source_and_build):
    """Files the configuration found or loaded, from the cache and the link lines."""
    files = set()
    for name, (kind, value) in cache_entries(build).items():
        if not value.startswith("/") or value.endswith("-NOTFOUND") or value.startswith(source_and_build):
            continue
        if kind == "PATH" and name.endswith("_DIR"):
            files.update(glob.glob(os.path.join(value, "*Config.cmake"))
                         + glob.glob(os.path.join(value, "*-config.cmake")))
        elif kind == "FILEPATH" and name in ("CMAKE_CXX_COMPILER", "CMAKE_C_COMPILER"):
            if not value.startswith(LOCAL):
                files.add(value)
            files.update(real_compiler(value))
        elif kind == "FILEPATH" and (name.startswith("ZORVAK_") or name == "CMAKE_MAKE_PROGRAM"):
            files.add(value)
    # Libraries named on link lines (Makefiles: link.txt; Ninja: build.ninja).
    link_files = glob.glob(os.path.join(build, "**", "link.txt"), recursive=True)
    link_files += [p for p in [os.path.join(build, "build.ninja")] if os.path.exists(p)]
    for path in link_files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if path.endswith("build.ninja"):
            text = "\n".join(re.findall(r"^\s*LINK_LIBRARIES = (.*)$", text, re.M))
        for token in text.split():
            if token.startswith("/") and re.search(r"\.(so(\.[0-9.]+)?|a)$", token) \
                    and not token.startswith(source_and_build):
                files.add(token)
    return files


def compiled_headers(build, source_and_build):
    """System headers the compiler read: test code's (under tests/, bench/,
    fuzz/) and the rest's."""
    found = {"run": set(), "test": set()}
    for depfile in glob.glob(os.path.join(build, "**", "*.o.d"), recursive=True):
        relative = os.path.relpath(depfile, build).split(os.sep)
        purpose = "test" if relative[0] in ("tests", "bench", "fuzz") else "run"
        with open(depfile, encoding="utf-8", errors="replace") as f:
            for token in f.read().replace("\\\n", " ").split():
                if token.startswith("/") and not token.endswith(":") and not token.startswith(source_and_build):
                    found[purpose].add(os.path.normpath(token))
    # Ninja keeps what the compiler read in its own log, not in .d files.
    if os.path.exists(os.path.join(build, "build.ninja")) and shutil.which("ninja"):
        listing = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True).stdout
        purpose = "run"
        for line in listing.splitlines():
            if line and not line[0].isspace():
                target = line.split(":", 1)[0]
                purpose = "test" if target.split("/")[0] in ("tests", "bench", "fuzz") else "run"
            elif line.strip().startswith("/") and not line.strip().startswith(source_and_build):
                found[purpose].add(os.path.normpath(line.strip()))
    return found


def runtime_files():
    found = {"run": set(), "test": set()}
    missing = []
    for purpose, what in RUNTIME:
        if what.startswith("command:"):
            command = what.split(":", 1)[1]
            path = shutil.which(command)
            # A command put in by hand (pyenv's python3) stands for the packaged one.
            if path and path.startswith(LOCAL):
                path = next((p for p in (f"/usr/bin/{command}", f"/bin/{command}") if os.path.exists(p)), None)
            hits = [path] if path else []
        else:
            hits = glob.glob(what)
        if not hits:
            missing.append(f"{what} ({purpose}) is not on this machine")
        found[purpose].update(hits)
    return found, missing


def owners(paths):
    """path -> set of packages that own it (empty when none does)."""
    result = {p: set() for p in paths}

    def ask(candidates):
        if not candidates:
            return {}
        out = subprocess.run(["dpkg-query", "-S", *candidates], capture_output=True, text=True,
                             env={**os.environ, "LC_ALL": "C"}).stdout
        answer = {}
        for line in out.splitlines():
            if line.startswith("diversion by") or ": " not in line:
                continue
            names, path = line.split(": ", 1)
            answer.setdefault(path, set()).update(n.strip().split(":")[0] for n in names.split(","))
        return answer

    direct = ask(sorted(paths))
    # Not found as written: the same file through its real path, or through
    # the other half of the merged /usr (/lib and /usr/lib are one folder).
    alternatives = {}
    for p in paths:
        if p in direct:
            result[p] = direct[p]
            continue
        real = os.path.realpath(p)
        for c in {real, p, *(x[4:] if x.startswith("/usr/") else "/usr" + x for x in (p, real))}:
            alternatives.setdefault(c, []).append(p)
    for candidate, found in ask(sorted(alternatives)).items():
        for p in alternatives.get(candidate, []):
            result[p] |= found
    return result


def main():
    parser = argparse.ArgumentParser(description="Holds tools/packages.sh to what the build uses.")
    parser.add_argument("--without", action="append", default=[], metavar="NAME",
                        help="check the lists as if NAME were not on them")
    parser.add_argument("build", help="the test build folder, built")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        fail_to_run(f"{build} is not a configured build folder")

    lists = package_lists(args.without)
    packages = installed_packages()
    problems = [f"{name} is listed in tools/packages.sh but not installed"
                for name in sorted(lists["run"] | lists["test"]) if name not in packages]
    allowed = {"run": closure(lists["run"], packages), "test": closure(lists["run"] | lists["test"], packages)}

    used = {"run": set(), "test": set()}
    # A plain build, configured as ./run configures it.
    with tempfile.TemporaryDirectory(prefix="zorvak-packages-") as plain:
        done = subprocess.run(["cmake", "-S", ROOT, "-B", plain, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print(done.stdout + done.stderr)
            fail_to_run("a plain build does not configure")
        used["run"] |= configured_files(plain, (ROOT + os.sep, plain + os.sep))
    used["test"] |= configured_files(build, (ROOT + os.sep, build + os.sep))
    headers = compiled_headers(build, (ROOT + os.sep, build + os.sep))
    if not headers["run"] or not headers["test"]:
        fail_to_run(f"{build} holds no dependency files of compiled objects: build it first")
    runtime, missing = runtime_files()
    problems += missing
    for purpose in used:
        used[purpose] |= headers[purpose] | runtime[purpose]
    used["test"] -= used["run"]

    owned = owners(used["run"] | used["test"])
    by_package = {}
    for purpose in ("run", "test"):
        for path in sorted(used[purpose]):
            found = owned[path]
            if not found:
                problems.append(f"{path} belongs to no package (put there by hand?)")
            elif not found & allowed[purpose]:
                by_package.setdefault((purpose, " or ".join(sorted(found))), []).append(path)
    for (purpose, package), paths in sorted(by_package.items()):
        lists_named = "the lists ./run installs" if purpose == "run" else "the lists ./test installs"
        shown = ", ".join(paths[:3]) + (f" and {len(paths) - 3} more" if len(paths) > 3 else "")
        problems.append(f"{package} is not in {lists_named}, nor pulled in by them (Depends): {shown}")

    counted = len(used["run"]) + len(used["test"])
    if problems:
        for p in problems:
            print("FAIL:", p)
        print(f"{len(problems)} problem(s) among {counted} files the build and the tests use")
        return 1
    print(f"every one of {counted} files the build and the tests use comes from a listed package "
          f"or its dependencies ({len(lists['run'])} packages for ./run, {len(lists['test'])} for ./test)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
