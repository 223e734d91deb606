# The Debian packages Zorvak needs, one list per purpose, and the functions
# ./run and ./test install them with (sourced by both).
#
# Each list names every package its purpose uses directly (a header, a CMake
# package, a program, a plugin or font the programs load), even when another
# package on the list happens to pull it in. They are installed without the
# packages they merely recommend, so a name missing here fails on every
# machine, not only on a minimal one. tools/check_packages.py (the test
# package_list) holds the lists to every file the build and the tests use.

# Building and running the programs (./run): compiler and build tools, Qt with
# the parts the windows use (Qt6Charts' CMake files need Qt6OpenGL's, which
# qt6-base-dev only recommends), the X11 connection the window asks for held
# buttons and keys, and what the programs load at run time (the Qt platform
# plugins, Qt's Japanese texts, the IPA font).
BUILD_PACKAGES=(cmake ninja-build make g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev qt6-charts-dev libgl-dev libxcb1-dev
    qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic zlib1g-dev libfontconfig-dev)

# The board server (zorvakboard, built with the rest): Boost.Beast for HTTP,
# SQLite and PostgreSQL's client library for its two stores.
BOARD_PACKAGES=(libboost-dev libsqlite3-dev libpq-dev)

# Testing (./test adds these): GoogleTest and Google Benchmark, Python for the
# end-to-end scenarios, a private X server driven by xdotool and read with
# ImageMagick, and the package check's tools (lintian, AppStream, desktop
# files, manual pages, dpkg-shlibdeps, file).
TEST_PACKAGES=(libgtest-dev libbenchmark-dev python3 xvfb xauth xdotool imagemagick x11-utils
    lintian appstream desktop-file-utils man-db dpkg-dev file
    postgresql nginx wrk chromium chromium-driver python3-selenium)

# The packages a purpose needs, one a line: run (./run) every list but the
# tests'; test (./test) every list.
packages_for() {
    local list
    for list in $(compgen -A arrayvar | grep '_PACKAGES$'); do
        [ "$1" = test ] || [ "$list" != TEST_PACKAGES ] || continue
        eval 'printf "%s\n" "${'"$list"'[@]}"'
    done
}

# Installs the packages named in its arguments that are not installed yet, with
# apt-get as root or through sudo otherwise. One dpkg-query answers for all of
# them, so a machine that has everything pays a few milliseconds.
ensure_packages() {
    local -A installed=()
    local p missing=()
    for p in $(dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' "$@" 2>/dev/null | sed -n 's/^ii *//p'); do
        installed[$p]=1
    done
    for p in "$@"; do
        [ -n "${installed[$p]:-}" ] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
