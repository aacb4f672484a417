#!/usr/bin/env bash
# Runs the Ostrel window (Release build, under Xvfb) beside nload, bmon,
# bwm-ng and ifstat, each in its own terminal under tmux, all refreshing once
# a second, inside a network namespace made for the run: with a few idle
# interfaces, with a few and a steady stream of traffic through the one the
# window shows (loopback, its first tab), then with 1000. Prints each
# process's CPU seconds per minute (utime + stime from /proc/PID/stat) and
# peak RSS (VmHWM), and the window's time from its start to its first
# painted frame.
#
#   bench/compare-tools.sh [build-dir [before-build-dir]]   (as root)
#
# build-dir defaults to build/release. With a second build, its window runs
# in the same runs as well ("ostrel before"), so that two versions are
# measured side by side under the same load. A third window ("ostrel, tray
# and mini meter") runs with its mini meter shown and its tray icon in a
# stand-in panel (bench/panel_host.cpp, on a session bus of the run's own)
# that fetches the icon each time it changes. Beside them run three bare Qt
# windows of the same size (bench/idle_floor.cpp) that only wake once a
# second, repaint one field, or repaint it with a short text: what any Qt
# window pays for that on this machine.
#
# SECONDS_RUN (default 60) is the measured span; it starts WARMUP (default 5)
# seconds after the programs, so start-up is not in the per-minute figure; the
# total CPU time since start is shown beside it. LINKS_MANY (default 1000) and
# LINKS_FEW (default 4) count loopback. The interfaces are ifb devices (every
# other one with an address of 10.202.0.0/16, which exists only in the
# namespace). The traffic is ping on the namespace's loopback (100 packets of
# 1000 bytes a second); nothing leaves the namespace.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
before="${2:-}"
case "$before" in /* | "") ;; *) before="$PWD/$before" ;; esac
if [ -n "$before" ] && [ ! -x "$before/window/ostrel" ]; then
    echo "compare-tools.sh: no window at $before/window/ostrel" >&2
    exit 1
fi
SECONDS_RUN="${SECONDS_RUN:-60}"
WARMUP="${WARMUP:-5}"
LINKS_FEW="${LINKS_FEW:-4}"
LINKS_MANY="${LINKS_MANY:-1000}"

if [ "$(id -u)" -ne 0 ]; then
    echo "compare-tools.sh: needs root (network namespaces)" >&2
    exit 1
fi

"$root/scripts/deps.sh" nload bmon bwm-ng ifstat tmux xvfb procps iputils-ping dbus
if [ ! -x "$build/window/ostrel" ] || [ ! -x "$build/bench/idle_floor" ] ||
    [ ! -x "$build/bench/panel_host" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=OFF \
        -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j2 --target ostrel idle_floor panel_host
fi
ostrel="$build/window/ostrel"

ns="ostrel-cmp-$$"
socket="ostrel-cmp-$$"
display=""
for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "compare-tools.sh: no free X display number" >&2; exit 1; }
work="$(mktemp -d)"
xvfb_pid=""
ostrel_pid=""
before_pid=""
desktop_pid=""
bus_pid=""
panel_pid=""
ping_pid=""
floor_pids=()

cleanup() {
    set +e
    [ -n "$ostrel_pid" ] && kill "$ostrel_pid" 2>/dev/null
    [ -n "$before_pid" ] && kill "$before_pid" 2>/dev/null
    [ -n "$desktop_pid" ] && kill "$desktop_pid" 2>/dev/null
    [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    [ -n "$ping_pid" ] && kill "$ping_pid" 2>/dev/null
    for p in "${floor_pids[@]}"; do kill "$p" 2>/dev/null; done
    tmux -L "$socket" kill-server 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    ip netns delete "$ns" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# CPU ticks (utime + stime, all threads) of a process, and the same in
# nanoseconds from the scheduler (/proc/PID/task/*/schedstat): a tick is
# 10 ms, too coarse for a process that needs a few milliseconds a minute.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
runtime_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s}'; }
hwm_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
now_ms() { date +%s%3N; }

make_namespace() {
    local links="$1"
    ip netns add "$ns"
    {
        echo "link set lo up"
        for ((i = 1; i < links; i++)); do
            echo "link add ob$i type ifb"
            echo "link set ob$i up"
            if ((i % 2 == 1)); then
                echo "address add 10.202.$((i >> 8)).$((i & 255))/16 dev ob$i"
            fi
        done
    } | ip -n "$ns" -batch -
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
}

# One run: the programs side by side; prints one table row per program.
run() {
    local label="$1" links="$2" traffic="$3"
    make_namespace "$links"

    ip netns exec "$ns" Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done

    # Terminals of 160x48 for the four tools; "exec" makes each pane's
    # process the tool itself.
    ip netns exec "$ns" tmux -L "$socket" new-session -d -s cmp -x 160 -y 48 -n nload \
        "exec nload -t 1000"
    tmux -L "$socket" new-window -t cmp -n bmon "exec bmon -r 1"
    tmux -L "$socket" new-window -t cmp -n bwm-ng "exec bwm-ng -t 1000"
    tmux -L "$socket" new-window -t cmp -n ifstat "exec ifstat 1"

    local launched
    launched="$(now_ms)"
    # Each window records usage into a folder of its own, as a user's would,
    # and starts from the default settings, whatever the user's say.
    ip netns exec "$ns" env DISPLAY="$display" OSTREL_REPORT_FIRST_FRAME=1 \
        OSTREL_DATA_DIR="$work/data-$1" OSTREL_CONFIG_DIR="$work/config-$1" \
        QT_QPA_PLATFORM=xcb "$ostrel" 2>"$work/ostrel.err" &
    ostrel_pid=$!
    local names=(ostrel)
    declare -A pid
    pid[ostrel]="$ostrel_pid"
    if [ -n "$before" ]; then
        ip netns exec "$ns" env DISPLAY="$display" OSTREL_DATA_DIR="$work/data-before-$1" \
            OSTREL_CONFIG_DIR="$work/config-before-$1" QT_QPA_PLATFORM=xcb \
            "$before/window/ostrel" 2>/dev/null &
        before_pid=$!
        pid["ostrel before"]="$before_pid"
        names+=("ostrel before")
    fi
    # The same window with its mini meter shown and its tray icon in a panel.
    rm -f "$work/bus"
    ip netns exec "$ns" dbus-daemon --session --nofork --print-address=4 4>"$work/bus" &
    bus_pid=$!
    for _ in $(seq 50); do
        [ -s "$work/bus" ] && break
        sleep 0.1
    done
    local bus
    bus="$(head -1 "$work/bus")"
    ip netns exec "$ns" env DBUS_SESSION_BUS_ADDRESS="$bus" "$build/bench/panel_host" \
        >"$work/panel-$1" 2>&1 &
    panel_pid=$!
    mkdir -p "$work/config-desktop-$1"
    printf '[miniMeter]\nshown=true\n' >"$work/config-desktop-$1/ostrel.ini"
    ip netns exec "$ns" env DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" \
        OSTREL_DATA_DIR="$work/data-desktop-$1" OSTREL_CONFIG_DIR="$work/config-desktop-$1" \
        QT_QPA_PLATFORM=xcb "$ostrel" 2>/dev/null &
    desktop_pid=$!
    pid["ostrel, tray and mini meter"]="$desktop_pid"
    names+=("ostrel, tray and mini meter")
    for mode in wake fill text; do
        ip netns exec "$ns" env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
            "$build/bench/idle_floor" "$mode" >/dev/null 2>&1 &
        floor_pids+=($!)
        pid["Qt window, $mode"]=$!
        names+=("Qt window, $mode")
    done
    names+=(nload bmon bwm-ng ifstat)
    if [ "$traffic" = yes ]; then
        ip netns exec "$ns" ping -q -i 0.01 -s 1000 127.0.0.1 >/dev/null 2>&1 &
        ping_pid=$!
    fi

    for name in nload bmon bwm-ng ifstat; do
        pid[$name]="$(tmux -L "$socket" display-message -p -t "cmp:$name" '#{pane_pid}')"
    done

    sleep "$WARMUP"
    declare -A start start_ns
    for name in "${!pid[@]}"; do
        start[$name]="$(ticks "${pid[$name]}")"
        start_ns[$name]="$(runtime_ns "${pid[$name]}")"
    done
    sleep "$SECONDS_RUN"

    local hz
    hz="$(getconf CLK_TCK)"
    local first_frame="n/a"
    local wall
    wall="$(sed -n 's/.*wall clock \([0-9]*\) ms.*/\1/p' "$work/ostrel.err" | head -1)"
    if [ -n "$wall" ]; then
        first_frame="$((wall - launched)) ms from exec ($(sed -n 's/.*first frame \([0-9.]*\) ms after main.*/\1/p' "$work/ostrel.err" | head -1) ms from main)"
    fi
    for name in "${names[@]}"; do
        local p="${pid[$name]}"
        if [ ! -e "/proc/$p/stat" ]; then
            printf '| %s | %s | %s | ended early | | | |\n' "$label" "$links" "$name"
            continue
        fi
        local end end_ns
        end="$(ticks "$p")"
        end_ns="$(runtime_ns "$p")"
        awk -v label="$label" -v links="$links" -v name="$name" -v d="$((end - start[$name]))" \
            -v dns="$((end_ns - start_ns[$name]))" -v t="$end" -v hz="$hz" -v secs="$SECONDS_RUN" \
            -v hwm="$(hwm_kb "$p")" \
            'BEGIN { printf "| %s | %d | %s | %.2f | %.4f | %.2f | %.1f |\n", label, links, name,
                     d / hz * 60 / secs, dns / 1e9 * 60 / secs, t / hz, hwm / 1024 }'
    done
    echo "first-frame $label: $first_frame" >>"$work/frames"

    for p in "$ostrel_pid" $before_pid "$desktop_pid" $ping_pid "${floor_pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    kill "$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
    echo "panel $label: $(cat "$work/panel-$1")" >>"$work/frames"
    kill "$bus_pid" 2>/dev/null || true
    wait "$bus_pid" 2>/dev/null || true
    ostrel_pid=""
    before_pid=""
    desktop_pid=""
    panel_pid=""
    bus_pid=""
    ping_pid=""
    floor_pids=()
    tmux -L "$socket" kill-server 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    ip netns delete "$ns"
}

echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "Each process's CPU over ${SECONDS_RUN} s after ${WARMUP} s of warm-up, as seconds per minute,"
echo "from utime+stime (10 ms ticks) and from the scheduler's runtime (ns); total CPU"
echo "seconds since start (ticks); peak resident set (VmHWM)."
echo
echo "| interfaces | N | process | CPU s/min (ticks) | CPU s/min (runtime) | CPU s total | peak RSS MB |"
echo "|---|---:|---|---:|---:|---:|---:|"
run few "$LINKS_FEW" no
run "few, traffic" "$LINKS_FEW" yes
run many "$LINKS_MANY" no
echo
cat "$work/frames"
