#!/usr/bin/env bash
# Ostrel in a real Wayland session: weston's headless backend with XWayland.
# With XWayland (DISPLAY set) the window starts on X11, where it can stay on
# top; without it, on Wayland with the check box disabled; a platform the
# user chose is kept. The mini meter shows either way; on X11 it is kept
# above the others where the window manager offers that (weston's does not:
# there only "unsupported" is seen, and the meter is checked to be shown). Usage: wayland_session.sh PROBE (PlatformProbe.cpp).
# Exits 77 (skipped) when weston is missing, unless CI=true.
set -euo pipefail
probe="$1"

for tool in weston Xwayland; do
    if ! command -v "$tool" >/dev/null; then
        if [ "${CI:-}" = true ]; then
            echo "$tool is missing (scripts/test.sh installs it)" >&2
            exit 1
        fi
        echo "$tool is not installed: skipped"
        exit 77
    fi
done

runtime="$(mktemp -d /tmp/ostrel-wayland.XXXXXX)"
chmod 700 "$runtime"
socket="ostrel-wayland-$$"
weston_pid=""
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --shell=kiosk-shell.so --no-config \
    --socket="$socket" \
    --xwayland --idle-time=0 --log="$runtime/weston.log" &
weston_pid=$!

display=""
for _ in $(seq 100); do
    display="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log" 2>/dev/null || true)"
    if [ -S "$runtime/$socket" ] && [ -n "$display" ]; then
        break
    fi
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ] || [ -z "$display" ]; then
    echo "weston did not come up:" >&2
    cat "$runtime/weston.log" >&2 || true
    exit 1
fi

failures=0
# run NAME EXPECTED MINI [VAR=VALUE...] [-- ARGUMENT...]: the probe in the
# session, with the variables a Wayland session sets and those given.
run() {
    local name="$1" expected="$2" mini="$3"
    shift 3
    local variables=() arguments=() output
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        variables+=("$1")
        shift
    done
    if [ $# -gt 0 ]; then
        shift
        arguments=("$@")
    fi
    output="$(env -u QT_QPA_PLATFORM -u DISPLAY XDG_RUNTIME_DIR="$runtime" \
        WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland \
        OSTREL_CONFIG_DIR="$runtime/config" OSTREL_DATA_DIR="$runtime/data" ASAN_OPTIONS=detect_leaks=0 "${variables[@]}" \
        "$probe" "${arguments[@]}" 2>&1)"
    local line
    for line in "$expected" "$mini"; do
        if grep -q -x -F "$line" <<<"$output"; then
            echo "ok: $name: $line"
        else
            echo "FAILED: $name: expected \"$line\", got:" >&2
            echo "$output" >&2
            failures=$((failures + 1))
        fi
    done
}

disabled="platform=wayland stayOnTop=disabled shown=1 tip=Wayland 桌面不允许程序让窗口总在最前，而且这里没有可用的 XWayland"
above="mini=1 above=1"
if ! DISPLAY="$display" xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_ABOVE; then
    above="mini=1 above=unsupported"
fi
unasked="mini=1 above=none"
run "with XWayland" "platform=xcb stayOnTop=enabled shown=1 tip=" "$above" DISPLAY="$display"
run "without XWayland" "$disabled" "$unasked"
run "the user's QT_QPA_PLATFORM" "$disabled" "$unasked" DISPLAY="$display" QT_QPA_PLATFORM=wayland
run "the user's -platform" "$disabled" "$unasked" DISPLAY="$display" -- -platform wayland
if [ "$failures" -ne 0 ]; then
    exit 1
fi
