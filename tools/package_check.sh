#!/bin/bash
# tools/package_check.sh [build dir]: builds the Debian package in the build
# directory (default: build) with cpack and checks it as a distribution would:
#   - lintian reports no error and no warning;
#   - the AppStream metainfo passes `appstreamcli validate` (no network);
#   - the desktop files pass desktop-file-validate;
#   - every manual page renders with `man -l` without a warning;
#   - the programs, coursecheck, icons and documents are where they belong;
#   - the licence, GPL-3.0-or-later, is said the same everywhere: the source
#     tree's COPYING is the GPL's text, the copyright file (machine-readable)
#     gives every file GPL-3+, and both metainfo files name it;
#   - the packaged programs answer --version without a display;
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
rm -f "$build"/zorvak_*.deb
if ! (cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb="$(ls "$build"/zorvak_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"
echo "package: $deb (version $version)"

echo "== lintian"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings" || pass "lintian: no error, no warning"

root="$work/root"
dpkg-deb -x "$deb" "$root"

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
for page in vexil vexiledit coursecheck; do
    file="$root/usr/share/man/man6/$page.6.gz"
    text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.err")"
    if [ -s "$work/man.err" ] || ! grep -q "^NAME" <<<"$text" || ! grep -q "$page" <<<"$text"; then
        fail "man -l $page.6.gz"; cat "$work/man.err"
    else
        pass "man page $page(6) renders"
    fi
done

echo "== --version without a display"
for program in vexil vexiledit; do
    said="$(env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 "$root/usr/games/$program" --version 2>&1)"
    [ "$said" = "$program $version" ] && pass "$program --version" || fail "$program --version said: $said"
done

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
