#!/usr/bin/env python3
"""Checks that the source tree keeps its shape (see the README's layout):

  - arrows only point down: a folder includes headers only from itself and
    the folders below it (platform/ at the bottom, then course/, game/ ...);
  - inside game/ as well: base/ at the bottom, then hazards/, recording/ (the
    track, the hazard record, the best-run file), run/, replays/ (the verifier,
    the best-run store and player), and the game itself at game/'s top;
  - no Qt Widgets header below the front ends (game/, course/, platform/, board/);
  - every section and key the game stores is spelt in game/settings.cpp alone.

    tools/check_layers.py [--root DIR] [--qt-headers DIR]

Prints each fault with its file and line and exits with 1 when there is any.
CTest runs it as the test `layers`.
"""
import argparse
import os
import re
import subprocess
import sys

# Each folder, and the folders its files may include from (its own included).
FOLDERS = {
    "platform": [],
    "assets": [],
    "course": ["platform"],
    "game": ["course", "platform"],
    "ui": ["platform"],
    "chooser": ["ui", "platform"],
    "app": ["game", "course", "platform", "ui", "chooser", "assets"],
    "tessura": ["course", "platform", "chooser", "ui"],
    "board": ["game", "course", "platform"],
    "tools/coursecheck": ["game", "course", "platform"],
    "tools/pictures": ["platform"],
}
# The model: no Qt Widgets here.
NO_WIDGETS = ["platform", "assets", "course", "game", "board"]
# game/ from the bottom up; a file includes game headers of its own level or below.
GAME_LEVELS = ["game/base", "game/hazards", "game/recording", "game/run", "game/replays", "game"]
SETTINGS_TABLE = "game/settings.cpp"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = re.compile(r"\.(h|cpp)$")


def folder_of(path):
    """The FOLDERS entry a source file belongs to (the longest that fits)."""
    best = None
    for f in FOLDERS:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best


def game_level(path):
    """The level of a file under game/ (its deepest GAME_LEVELS folder)."""
    folder = os.path.dirname(path)
    for i, level in enumerate(GAME_LEVELS):
        if folder == level:
            return i
    return None


def sources(root):
    out = []
    for f in FOLDERS:
        top = os.path.join(root, f)
        for dirpath, _, files in os.walk(top):
            for name in files:
                if SOURCE.search(name):
                    out.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(set(out))


def widgets_headers(qt_headers):
    """Header names only Qt Widgets has (QWidget, QDialog, QLabel...)."""
    def names(module):
        d = os.path.join(qt_headers, module)
        return {n for n in os.listdir(d) if n.startswith("Q") and "." not in n} if os.path.isdir(d) else set()
    widgets = names("QtWidgets")
    if not widgets:
        sys.exit(f"check_layers: no QtWidgets headers under {qt_headers} (give --qt-headers)")
    return (widgets - names("QtGui") - names("QtCore")) | {"QtWidgets"}


def qt_headers_folder():
    try:
        out = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_HEADERS"], capture_output=True, text=True)
        if out.returncode == 0 and out.stdout.strip():
            return out.stdout.strip()
    except OSError:
        pass
    return "/usr/include/x86_64-linux-gnu/qt6"


def stored_names(root):
    """The section and key literals of the settings table's rows."""
    text = open(os.path.join(root, SETTINGS_TABLE), encoding="utf-8").read()
    names = set()
    for row in re.findall(r"\{Setting::\w+,\s*\"([^\"]*)\",\s*\"([^\"]*)\"", text):
        names.update(n for n in row if n)
    if not names:
        sys.exit(f"check_layers: no rows found in {SETTINGS_TABLE}")
    return names


def check(root, qt_headers):
    faults = []
    files = sources(root)
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)
    no_widgets = widgets_headers(qt_headers)
    stored = stored_names(root)
    literal = re.compile(r'"(' + "|".join(re.escape(n) for n in sorted(stored)) + r')"')

    for f in files:
        folder = folder_of(f)
        allowed = [folder] + FOLDERS[folder]
        level = game_level(f) if folder == "game" else None
        for number, line in enumerate(open(os.path.join(root, f), encoding="utf-8"), 1):
            m = INCLUDE.match(line)
            if m:
                quote, name = m.groups()
                base = os.path.basename(name)
                if quote == "<":
                    if any(folder == f2 or folder.startswith(f2 + "/") for f2 in NO_WIDGETS) and base in no_widgets:
                        faults.append(f"{f}:{number}: a Qt Widgets header <{name}> in the model")
                    continue
                here = os.path.normpath(os.path.join(os.path.dirname(f), name))
                found = [here] if here in files else by_name.get(base, [])
                if not found:
                    continue  # a generated or system header
                if len(found) > 1:
                    faults.append(f"{f}:{number}: \"{name}\" names more than one header: {found}")
                    continue
                target = found[0]
                target_folder = folder_of(target)
                if target_folder not in allowed:
                    faults.append(f"{f}:{number}: includes {target} ({target_folder}/ is not below {folder}/)")
                elif folder == "game" and target_folder == "game" and game_level(target) > level:
                    faults.append(f"{f}:{number}: includes {target}, a level above {os.path.dirname(f)}/ in game/")
            if f != SETTINGS_TABLE and literal.search(line) and not line.lstrip().startswith("//"):
                faults.append(f"{f}:{number}: spells a stored section or key ({literal.search(line).group(0)}) "
                              f"outside {SETTINGS_TABLE}")
    return faults, len(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--qt-headers", default=None)
    args = parser.parse_args()
    faults, count = check(args.root, args.qt_headers or qt_headers_folder())
    for fault in faults:
        print(fault)
    print(f"{count} source files: {'no fault' if not faults else f'{len(faults)} faults'}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
