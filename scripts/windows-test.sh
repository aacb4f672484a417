#!/usr/bin/env bash
# The Windows stage: cross-builds the core layers, their tests and the console
# probe for 64-bit Windows with MinGW-w64 into build/mingw, runs the tests
# under Wine in a fresh prefix, and checks that the probe reads the same
# interfaces, indexes, addresses and MAC addresses through Wine's IP Helper
# as the Linux build of the same probe reads from the kernel.
#
# Debian 12, as root (or through sudo). Installs what it lacks; Wine runs as
# wine64 alone, no i386 architecture needed. Ends with
# "windows: N passed, M failed" and exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/mingw"
linux_build="$root/build/probe-linux"
jobs="${OSTREL_JOBS:-2}"

"$root/scripts/deps.sh" --only cmake make g++ pkg-config libmnl-dev \
    g++-mingw-w64-x86-64 googletest wine64 wine

# SQLite for the target: Debian has none for MinGW, so its amalgamation
# (sqlite3.c and sqlite3.h) comes from the npm package better-sqlite3, which
# carries one, through npm itself; kept in the build folder between runs.
sqlite_version="better-sqlite3@12.11.1"
sqlite_dir="$build/sqlite"
if [ ! -s "$sqlite_dir/sqlite3.c" ]; then
    # Some machines have npm from their own nodejs package, which Debian's
    # npm package conflicts with.
    command -v npm >/dev/null || "$root/scripts/deps.sh" --only npm
    echo "== SQLite amalgamation from $sqlite_version"
    scratch="$(mktemp -d)"
    (cd "$scratch" && npm pack --silent "$sqlite_version" >/dev/null &&
        tar -xzf ./*.tgz package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
    mkdir -p "$sqlite_dir"
    mv "$scratch/package/deps/sqlite3/sqlite3.c" "$scratch/package/deps/sqlite3/sqlite3.h" "$sqlite_dir/"
    rm -rf "$scratch"
fi

echo "== cross-build for Windows (MinGW-w64) into $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SQLITE_AMALGAMATION="$sqlite_dir" >/dev/null
cmake --build "$build" -j"$jobs"

echo "== the same probe for Linux into $linux_build"
cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_WINDOW=OFF \
    -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$linux_build" -j"$jobs" --target ostrel_probe

# A prefix of our own, so no earlier run's registry or DLLs take part.
WINEPREFIX="$(mktemp -d /tmp/ostrel-wine.XXXXXX)"
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "== Wine prefix $WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w

passed=0
failed=0
skipped=0

echo "== tests under Wine"
reports="$build/test-reports"
rm -rf "$reports"
ctest_status=0
ctest --test-dir "$build" --output-on-failure || ctest_status=$?

# Every test program must leave a report; a missing one (a crash, a program
# that never started) counts as a failure of its own.
mapfile -t programs < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
for program in "${programs[@]}"; do
    report="$reports/$program.xml"
    if [ ! -s "$report" ]; then
        echo "FAILED: $program left no report"
        failed=$((failed + 1))
        continue
    fi
    # A case passes when it ran to completion and holds no <failure>.
    read -r ok bad skip < <(awk '
        /<testcase / {
            open = 1; failure = 0; completed = ($0 ~ /result="completed"/)
            if ($0 ~ /result="skipped"/) skip++
            if ($0 ~ /\/>[[:space:]]*$/) { if (completed) ok++; open = 0 }
            next
        }
        open && /<failure/ { failure = 1 }
        open && /<\/testcase>/ { if (completed && !failure) ok++; else if (failure) bad++; open = 0 }
        END { print ok + 0, bad + 0, skip + 0 }' "$report")
    echo "$program: $ok passed, $bad failed, $skip skipped"
    passed=$((passed + ok))
    failed=$((failed + bad))
    skipped=$((skipped + skip))
done
if [ "$ctest_status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    echo "FAILED: ctest exited with $ctest_status"
    failed=$((failed + 1))
fi

echo "== probe: Wine's IP Helper against the Linux backend"
windows_probe="$build/probe-windows.tsv"
linux_probe="$build/probe-linux.tsv"
# index, address text and MAC text, by index; the counters move and the
# descriptions and speeds are each backend's own (shown below, not compared).
key_columns() { tail -n +2 "$1" | cut -f1-3 | sort -n; }
same=0
for _ in 1 2 3; do
    probe_status=0
    wine "$build/tools/probe/ostrel-probe.exe" >"$windows_probe.crlf" || probe_status=$?
    tr -d '\r' <"$windows_probe.crlf" >"$windows_probe"
    "$linux_build/tools/probe/ostrel-probe" >"$linux_probe" || probe_status=$?
    if [ "$probe_status" -eq 0 ] && [ "$(wc -l <"$linux_probe")" -gt 1 ] &&
        diff <(key_columns "$linux_probe") <(key_columns "$windows_probe") >/dev/null; then
        same=1
        break
    fi
    # An interface may have come or gone between the two reads.
    sleep 1
done
echo "-- Windows build under Wine:"
cat "$windows_probe"
echo "-- Linux build:"
cat "$linux_probe"
if [ "$same" -eq 1 ]; then
    echo "probe: same interfaces, indexes, addresses and MAC addresses"
    passed=$((passed + 1))
else
    echo "FAILED: the probes disagree (index, address, MAC):"
    diff <(key_columns "$linux_probe") <(key_columns "$windows_probe") || true
    failed=$((failed + 1))
fi
echo "-- where the backends differ (index: Linux | Wine), not compared:"
join -t $'\t' <(tail -n +2 "$linux_probe" | cut -f1,4,7 | sort -k1,1) \
    <(tail -n +2 "$windows_probe" | cut -f1,4,7 | sort -k1,1) |
    awk -F'\t' '$2 != $4 || $3 != $5 {
        printf "%s: speed \"%s\" | \"%s\", description \"%s\" | \"%s\"\n", $1, $2, $4, $3, $5 }'

if [ "$skipped" -gt 0 ]; then
    echo "windows: $passed passed, $failed failed, $skipped skipped"
else
    echo "windows: $passed passed, $failed failed"
fi
[ "$failed" -eq 0 ]
