#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   tools/fuzz.sh [seconds]      seconds per target, 60 when not given
# Environment: FUZZ_BUILD_DIR (default build-fuzz beside this checkout's
# sources), FUZZ_JOBS (build jobs, default 2), FUZZ_TARGETS (default all four).
# The committed seeds in fuzz/corpus/ stay as they are: each run grows a working
# copy in the build tree. Anything found is saved in <build>/fuzz-findings/ and
# makes the script exit with status 1.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-2}
targets=${FUZZ_TARGETS:-"fuzz_profile fuzz_course fuzz_bestrun fuzz_verify"}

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
    # The verifier is held to bounded work: no single allocation past 256 MB
    # (a course that unpacks past its area would need more), and an input
    # slower than 5 s in this sanitized, instrumented build (some ten times
    # slower than a release build) is kept as a finding.
    limits="-rss_limit_mb=2560 -report_slow_units=1"
    [ "$target" = fuzz_verify ] && limits="-rss_limit_mb=1024 -malloc_limit_mb=256 -report_slow_units=5"
    # shellcheck disable=SC2086
    "$build/bin/$target" -max_total_time="$seconds" -timeout=10 $limits -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1
    rc=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    slowest=$(sed -n 's/^Slowest unit: \([0-9]*\) s.*/\1/p' "$log" | sort -n | tail -n 1)
    echo "   exit $rc, ${runs:-?} executions (${rate:-?}/s), ${cov:-cov: ?}, corpus $(ls "$work" | wc -l) files," \
         "slowest input ${slowest:-under 1} s"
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
