#!/usr/bin/env bash
# The Windows stage. Builds Qt 6 and SQLite for MinGW-w64 (or takes them from
# the cache, scripts/mingw-qt.sh), cross-builds everything for 64-bit Windows
# into build/mingw: the core layers, the window ostrel.exe, every test and
# the console probe. Then, in a fresh Wine prefix:
#  - runs the tests under Wine (the window's on Qt's offscreen platform);
#  - checks that the probe reads the same interfaces, indexes, addresses and
#    MAC addresses through Wine's IP Helper as its Linux build reads from the
#    kernel;
#  - starts ostrel.exe on Xvfb with Qt's real windows platform and checks its
#    title, size and tab strip against the probe, keeping a screenshot in
#    build/mingw/ostrel-wine.png;
#  - builds the installer with CPack's NSIS generator from a Release build
#    (build/mingw-release), installs it silently, starts the installed
#    program, uninstalls it, and checks that nothing is left behind.
#
# Debian 12, as root (or through sudo). Installs what it lacks; Wine runs as
# wine64 alone, no i386 architecture needed. Ends with
# "windows: N passed, M failed" and exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/mingw"
release="$root/build/mingw-release"
linux_build="$root/build/probe-linux"
jobs="${OSTREL_JOBS:-$(nproc)}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
stage_started=$SECONDS

"$root/scripts/deps.sh" --only cmake make g++ pkg-config libmnl-dev \
    g++-mingw-w64-x86-64 googletest wine64 wine nsis xvfb x11-utils x11-apps netpbm qt6-l10n-tools qt6-tools-dev \
    fonts-liberation fonts-dejavu-core fonts-wqy-microhei

echo "== Qt and SQLite for MinGW-w64"
qt_started=$SECONDS
qt_prefix="$("$root/scripts/mingw-qt.sh" | tail -n 1)"
echo "prefix $qt_prefix ($((SECONDS - qt_started)) s)"

echo "== cross-build for Windows (MinGW-w64) into $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$qt_prefix" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_WERROR=ON >/dev/null
nice cmake --build "$build" -j"$jobs"

echo "== the same probe for Linux into $linux_build"
cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_WINDOW=OFF \
    -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$linux_build" -j"$jobs" --target ostrel_probe

echo "== Release build and installer into $release"
cmake -S "$root" -B "$release" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$qt_prefix" -DCMAKE_BUILD_TYPE=Release -DOSTREL_WERROR=ON \
    -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_PROBE=OFF >/dev/null
nice cmake --build "$release" -j"$jobs" --target ostrel
rm -f "$release"/ostrel-*-win64.exe
(cd "$release" && cpack -G NSIS >/dev/null)
installer="$(ls "$release"/ostrel-*-win64.exe)"
echo "installer $installer"

# A prefix of our own, so no earlier run's registry or DLLs take part.
WINEPREFIX="$(mktemp -d /tmp/ostrel-wine.XXXXXX)"
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "== Wine prefix $WINEPREFIX"
wineboot -i >/dev/null 2>&1
# Without a window manager, Wine waits two seconds for every managed window
# it hides to be withdrawn; the tests' windows stay unmanaged (until the live
# runs below).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
# The Chinese captions' font, as a Windows machine with CJK support has one.
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$WINEPREFIX/drive_c/windows/Fonts/"

# An X display of our own, for the tests on Qt's windows platform and the
# live runs.
exec 3>"$build/xvfb-display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do
    [ -s "$build/xvfb-display" ] && break
    sleep 0.1
done
DISPLAY=":$(cat "$build/xvfb-display")"
export DISPLAY

passed=0
failed=0
skipped=0

echo "== tests under Wine"
reports="$build/test-reports"
rm -rf "$reports"
ctest_status=0
# The Wine server and its services start here, apart from ctest: started by
# a test, they would keep that test's output open, and ctest would wait for
# them until the last program run beside it ended.
wineserver -p
wine wineboot >/dev/null 2>&1 </dev/null
ctest --test-dir "$build" --output-on-failure -j"$jobs" || ctest_status=$?
wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 </dev/null
# The steps below wait for the server to end (wineserver -w).
wineserver -k
wineserver -w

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

# check NAME COMMAND...: counts one check of the stage.
check() {
    local name="$1"
    shift
    if "$@"; then
        echo "ok: $name"
        passed=$((passed + 1))
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
    fi
}

echo "== live: ostrel.exe on Xvfb with Qt's windows platform"
# run_window LABEL EXE [WINEPATH]: starts the window with its report on
# (main.cpp, OSTREL_REPORT_WINDOW), waits for the report, and leaves the
# program running; its stderr goes to $build/LABEL.log.
window_pid=""
run_window() {
    local log="$build/$1.log"
    rm -f "$log"
    WINEPATH="${3:-}" OSTREL_REPORT_WINDOW=1 OSTREL_REPORT_FIRST_FRAME=1 \
        wine "$2" 2>"$log" &
    window_pid=$!
    for _ in $(seq 600); do
        grep -q '^ostrel: platform' "$log" 2>/dev/null && break
        kill -0 "$window_pid" 2>/dev/null || break
        sleep 0.1
    done
    # Let the first frame with the tabs reach the screen.
    sleep 1
    tr -d '\r' <"$log"
}

# close_window: closes the window as its close box would (WM_CLOSE) and
# waits for the program to end by itself with status 0.
close_window() {
    local status=0
    wine taskkill /im ostrel.exe >/dev/null 2>&1 || true
    for _ in $(seq 100); do
        kill -0 "$window_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$window_pid" 2>/dev/null; then
        echo "the window did not close"
        kill "$window_pid" 2>/dev/null || true
        status=1
    fi
    wait "$window_pid" || status=$?
    return "$status"
}

# The captions the strip shows are the probe's addresses, one per interface.
probe_captions() { tail -n +2 "$windows_probe" | cut -f2 | sort; }
strip_captions() { sed -n 's/^ostrel: tab [0-9]* "\([^"]*\)".*/\1/p' "$1" | tr -d '\r' | sort; }
window_reported() {
    grep -q '^ostrel: platform "windows", window "Ostrel" 491 x 381, [1-9][0-9]* tabs' "$1"
}
has_loopback_tab() { grep -q '^ostrel: tab [0-9]* "127\.  0\.  0\.  1"' "$1"; }
same_captions() {
    diff <(probe_captions) <(strip_captions "$1") >/dev/null ||
        { diff <(probe_captions) <(strip_captions "$1") || true; false; }
}
# The X window Wine made for it: its title and its size (the client area;
# no window manager runs to add a frame).
x_window_is() {
    xwininfo -name Ostrel 2>/dev/null | tr -d ' ' | grep -q "^Width:$1\$" &&
        xwininfo -name Ostrel 2>/dev/null | tr -d ' ' | grep -q "^Height:$2\$"
}

live_log="$build/ostrel-wine.log"
run_window ostrel-wine "$build/window/ostrel.exe" "Z:$qt_prefix/bin"
check "live window: windows platform, title \"Ostrel\", 491 x 381" window_reported "$live_log"
check "live window: the X window \"Ostrel\" is 491 x 381" x_window_is 491 381
check "live window: loopback tab \"127.  0.  0.  1\"" has_loopback_tab "$live_log"
check "live window: one tab per interface the probe reads, same captions" \
    same_captions "$live_log"
screenshot="$build/ostrel-wine.png"
rm -f "$screenshot"
window_id="$(xwininfo -name Ostrel 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
if [ -n "$window_id" ]; then
    xwd -silent -id "$window_id" | xwdtopnm 2>/dev/null | pnmtopng >"$screenshot" 2>/dev/null || true
fi
check "live window: screenshot $screenshot" test -s "$screenshot"
check "live window: closes by WM_CLOSE with status 0" close_window

echo "== installer round trip under Wine"
program_files="$WINEPREFIX/drive_c/Program Files"
installed="$program_files/Ostrel"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ostrel"
install_status=0
wine "$installer" /S || install_status=$?
wineserver -w
check "installer: /S exits with 0" test "$install_status" -eq 0
installed_files_present() {
    local missing=0
    for file in ostrel.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
        libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll LICENSE.txt Uninstall.exe; do
        if [ ! -f "$installed/$file" ]; then
            echo "missing: $file"
            missing=1
        fi
    done
    [ -f "$start_menu/Ostrel.lnk" ] || { echo "missing: Start-menu entry"; missing=1; }
    return "$missing"
}
check "installer: program, Qt DLLs, platform plugin, runtime, licence, Start-menu entry" \
    installed_files_present
echo "installed: $(cd "$installed" 2>/dev/null && find . -type f | sort | tr '\n' ' ')"

installed_log="$build/ostrel-installed.log"
# No WINEPATH: the installed program must find everything beside itself.
run_window ostrel-installed "C:\\Program Files\\Ostrel\\ostrel.exe"
check "installed window: windows platform, title \"Ostrel\", 491 x 381" \
    window_reported "$installed_log"
check "installed window: same captions as the probe" same_captions "$installed_log"
check "installed window: closes by WM_CLOSE with status 0" close_window

uninstall_status=0
wine "C:\\Program Files\\Ostrel\\Uninstall.exe" /S || uninstall_status=$?
# The uninstaller runs on from a copy of itself in the temporary folder.
wineserver -w
check "uninstaller: /S exits with 0" test "$uninstall_status" -eq 0
nothing_left() {
    local left=0
    if [ -e "$installed" ]; then
        echo "left behind: $(cd "$installed" && find . | sort | tr '\n' ' ')"
        left=1
    fi
    if [ -e "$start_menu" ]; then
        echo "left behind: the Start-menu folder"
        left=1
    fi
    return "$left"
}
check "uninstaller: nothing left in Program Files or the Start menu" nothing_left

echo "Windows stage: $((SECONDS - stage_started)) s"
if [ "$skipped" -gt 0 ]; then
    echo "windows: $passed passed, $failed failed, $skipped skipped"
else
    echo "windows: $passed passed, $failed failed"
fi
[ "$failed" -eq 0 ]
