#!/bin/bash
# tools/package_check.sh [build dir]: builds the Debian packages (the game's,
# zorvak, and the board's, zorvak-board) in the build directory (default:
# build) with cpack and checks them as a distribution would:
#   - lintian reports no error and no warning on either;
#   - the AppStream metainfo passes `appstreamcli validate` (no network);
#   - the desktop files pass desktop-file-validate;
#   - every manual page renders with `man -l` without a warning;
#   - the programs, coursecheck, icons and documents are where they belong;
#   - the licence, GPL-3.0-or-later, is said the same everywhere: the source
#     tree's COPYING is the GPL's text, the copyright file (machine-readable)
#     gives every file GPL-3+, and both metainfo files name it;
#   - the packaged programs answer --version without a display;
#   - the board's systemd unit passes systemd-analyze verify (where systemd is
#     installed) and its nginx site passes nginx -t;
#   - an installed copy run (as root, here) writes nothing under its prefix
#     (the end-to-end scenario installed_copy, on the unpacked package).
# Needs lintian, appstream, desktop-file-utils, man-db and the end-to-end tools
# (tools/packages.sh: TEST_PACKAGES). Exits with 0 when every check passes.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)" || exit 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

echo "== cpack in $build"
rm -f "$build"/zorvak_*.deb "$build"/zorvak-board_*.deb
if ! (cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb="$(ls "$build"/zorvak_*.deb)"
board_deb="$(ls "$build"/zorvak-board_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"
echo "packages: $deb $board_deb (version $version)"

echo "== lintian"
for package in "$deb" "$board_deb"; do
    lintian --tag-display-limit 0 "$package" >"$work/lintian.log" 2>&1
    grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings on $package" ||
        pass "lintian: no error, no warning on $(basename "$package")"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
board_root="$work/board"
dpkg-deb -x "$board_deb" "$board_root"

echo "== contents"
for f in usr/games/vexil usr/games/vexiledit usr/games/coursecheck usr/share/zorvak/Vexil.hlp \
    usr/share/zorvak/installed usr/share/doc/zorvak/copyright usr/share/doc/zorvak/changelog.gz \
    usr/share/icons/hicolor/scalable/apps/zorvak.svg usr/share/icons/hicolor/scalable/apps/tessura.svg; do
    [ -f "$root/$f" ] || fail "missing /$f"
done
for size in 16 32 48 64 128 256; do
    for program in zorvak tessura; do
        icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
        [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "icon $icon is not ${size}x${size}"
    done
done
for f in usr/bin/zorvakboard usr/share/man/man1/zorvakboard.1.gz usr/lib/systemd/system/zorvakboard@.service \
    usr/share/doc/zorvak-board/examples/nginx-zorvakboard.conf usr/share/doc/zorvak-board/copyright \
    usr/share/doc/zorvak-board/changelog.gz; do
    [ -f "$board_root/$f" ] || fail "zorvak-board lacks /$f"
done
[ -z "$(cd "$root" && find . -name '*zorvakboard*')" ] || fail "the game's package holds the board"
[ "$(dpkg-deb -f "$board_deb" Depends | grep -c libpq5)" = 1 ] || fail "zorvak-board does not depend on libpq5"
dpkg-deb -f "$deb" Depends | grep -q libpq && fail "the game's package depends on libpq"
pass "contents checked"

echo "== licence"
copyright="$root/usr/share/doc/zorvak/copyright"
cmp -s "$here/COPYING" /usr/share/common-licenses/GPL-3 || fail "COPYING is not the text of the GPL, version 3"
if head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    && grep -Pzq '\nFiles: \*\nCopyright: [^\n]+\nLicense: GPL-3\+\n' "$copyright" \
    && grep -q '^License: GPL-3+$' "$copyright" && grep -q '/usr/share/common-licenses/GPL-3' "$copyright" \
    && ! grep -qi 'all rights reserved' "$copyright"; then
    pass "copyright: every file under GPL-3+"
else
    fail "the copyright file does not give every file GPL-3+"
fi
named=0
for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
    if grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo"; then
        named=$((named + 1))
    else
        fail "$(basename "$metainfo") does not name GPL-3.0-or-later"
    fi
done
[ "$named" -eq 2 ] && pass "metainfo: GPL-3.0-or-later in both"

echo "== appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml && pass "metainfo valid" || fail "appstreamcli validate"

echo "== desktop-file-validate"
out="$(desktop-file-validate "$root"/usr/share/applications/*.desktop 2>&1)"
[ -z "$out" ] && pass "desktop files valid" || fail "desktop-file-validate: $out"

echo "== man -l"
for page in vexil.6 vexiledit.6 coursecheck.6 zorvakboard.1; do
    name="${page%.*}"
    file="$root/usr/share/man/man6/$page.gz"
    [ "$page" = zorvakboard.1 ] && file="$board_root/usr/share/man/man1/$page.gz"
    text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.err")"
    if [ -s "$work/man.err" ] || ! grep -q "^NAME" <<<"$text" || ! grep -q "$name" <<<"$text"; then
        fail "man -l $page.gz"; cat "$work/man.err"
    else
        pass "man page $page renders"
    fi
done

echo "== --version without a display"
for program in vexil vexiledit; do
    said="$(env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 "$root/usr/games/$program" --version 2>&1)"
    [ "$said" = "$program $version" ] && pass "$program --version" || fail "$program --version said: $said"
done
said="$(env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 "$board_root/usr/bin/zorvakboard" --version 2>&1)"
[ "$said" = "zorvakboard $version" ] && pass "zorvakboard --version" || fail "zorvakboard --version said: $said"

echo "== the board's unit and nginx site"
if command -v systemd-analyze >/dev/null; then
    # The unit as installed, its program where the package put it here.
    mkdir -p "$work/units"
    sed "s|/usr/bin/zorvakboard|$board_root/usr/bin/zorvakboard|" "$board_root/usr/lib/systemd/system/zorvakboard@.service" \
        >"$work/units/zorvakboard@.service"
    out="$(cd "$work/units" && systemd-analyze verify --man=no "$work/units/zorvakboard@8270.service" 2>&1)"
    [ -z "$out" ] && pass "systemd-analyze verify: the unit is sound" || fail "systemd-analyze verify: $out"
fi
if command -v nginx >/dev/null; then
    mkdir -p "$work/nginx"
    printf 'pid %s/nginx.pid;\nerror_log %s/error.log;\nevents {}\nhttp {\naccess_log off;\ninclude %s;\n}\n' \
        "$work/nginx" "$work/nginx" "$board_root/usr/share/doc/zorvak-board/examples/nginx-zorvakboard.conf" \
        >"$work/nginx/nginx.conf"
    out="$(nginx -t -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>&1)" && pass "nginx -t: the site is sound" ||
        fail "nginx -t: $out"
fi

echo "== an installed copy writes nothing under its prefix"
if ZORVAK_INSTALLED_ROOT="$root" python3 "$here/tests/e2e/installed_copy.py" --vexil "$root/usr/games/vexil" \
    >"$work/installed.log" 2>&1; then
    pass "$(tail -2 "$work/installed.log" | head -1)"
else
    cat "$work/installed.log"; fail "installed copy"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "every package check passed"
