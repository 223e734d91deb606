#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   tools/fuzz.sh [seconds]      seconds per target, 60 when not given
# Environment: FUZZ_BUILD_DIR (default build-fuzz beside this checkout's
# sources), FUZZ_JOBS (build jobs, default 2), FUZZ_TARGETS (default all three).
# The committed seeds in fuzz/corpus/ stay as they are: each run grows a working
# copy in the build tree. Anything found is saved in <build>/fuzz-findings/ and
# makes the script exit with status 1.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-2}
targets=${FUZZ_TARGETS:-"fuzz_profile fuzz_course fuzz_bestrun"}

case $seconds in
    ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz.sh: clang++ is needed (apt-get install clang libclang-rt-dev)" >&2
    exit 2
fi

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZORVAK_FUZZ=ON >"$build/fuzz-configure.log" 2>&1 \
    || { cat "$build/fuzz-configure.log" >&2; exit 2; }
# shellcheck disable=SC2086
if ! cmake --build "$build" --target $targets -j"$jobs" >"$build/fuzz-build.log" 2>&1; then
    tail -n 30 "$build/fuzz-build.log" >&2
    echo "fuzz.sh: the build failed; if -fsanitize=fuzzer cannot link, install libclang-rt-<version>-dev" >&2
    exit 2
fi

export QT_QPA_PLATFORM=offscreen
status=0
for target in $targets; do
    seeds=$root/fuzz/corpus/${target#fuzz_}
    work=$build/fuzz-corpus/$target
    findings=$build/fuzz-findings/$target
    log=$build/fuzz-$target.log
    mkdir -p "$work" "$findings"
    echo "== $target: $seconds s, seeds $seeds"
    set +e
    "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1
    rc=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "   exit $rc, ${runs:-?} executions (${rate:-?}/s), ${cov:-cov: ?}, corpus $(ls "$work" | wc -l) files"
    found=$(ls "$findings")
    if [ "$rc" -ne 0 ] || [ -n "$found" ]; then
        status=1
        echo "   FOUND (log: $log):"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_[a-z]+:)|runtime error' "$log" | head -n 10 | sed 's/^/     /'
        for f in $found; do echo "     $findings/$f"; done
    else
        echo "   nothing found"
    fi
done
exit $status
