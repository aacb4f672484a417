#!/usr/bin/env bash
# Runs the Ostrel window (Release build, under Xvfb) beside nload, bmon,
# bwm-ng and ifstat, each in its own terminal under tmux, all refreshing once
# a second, inside a network namespace made for the run: with a few idle
# interfaces, with a few and a steady stream of traffic through the one the
# window shows (loopback, its first tab), then with 1000. Each case runs
# REPEAT times; for every process it prints the median over the repeats of
# its CPU seconds per minute (utime + stime from /proc/PID/stat, and the
# scheduler's runtime with the min-max of the repeats), total CPU and peak RSS
# (VmHWM), and how many times the CPU of "Qt window, text" of the same repeat
# it spent.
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
# window pays for that on this machine. The last is the yardstick.
#
# After the CPU runs, each case starts the window FRAME_STARTS times (default
# 5) alone on a fresh X server, each time with new settings and data folders,
# and prints the median and min-max of its time to the first painted frame.
# Then, in the two cases with few interfaces, the window and "Qt window, text"
# run side by side under callgrind: instrumentation goes on CALLGRIND_WARMUP
# seconds (default 10) after the window's first frame and counts
# CALLGRIND_SECONDS (default 30, 0 leaves this out); it prints instructions a
# second, which the machine's load does not move, and the repaints counted, so
# that a process that fell behind its once-a-second pace shows.
#
# SECONDS_RUN (default 60) is the measured span; it starts WARMUP (default 5)
# seconds after the programs, so start-up is not in the per-minute figure.
# LINKS_MANY (default 1000) and LINKS_FEW (default 4) count loopback. The
# interfaces are ifb devices (every other one with an address of
# 10.202.0.0/16, which exists only in the namespace). The traffic is ping on
# the namespace's loopback (100 packets of 1000 bytes a second); nothing
# leaves the namespace. A missing build is made with OSTREL_JOBS jobs
# (default: every core), at the lowest priority.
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
REPEAT="${REPEAT:-3}"
LINKS_FEW="${LINKS_FEW:-4}"
LINKS_MANY="${LINKS_MANY:-1000}"
FRAME_STARTS="${FRAME_STARTS:-5}"
CALLGRIND_SECONDS="${CALLGRIND_SECONDS:-30}"
CALLGRIND_WARMUP="${CALLGRIND_WARMUP:-10}"
for setting in SECONDS_RUN WARMUP REPEAT LINKS_FEW LINKS_MANY FRAME_STARTS CALLGRIND_SECONDS \
    CALLGRIND_WARMUP; do
    case "${!setting}" in
        '' | *[!0-9]*)
            echo "compare-tools.sh: $setting must be a whole number" >&2
            exit 1
            ;;
    esac
done
if ((REPEAT < 1 || SECONDS_RUN < 1)); then
    echo "compare-tools.sh: REPEAT and SECONDS_RUN must be at least 1" >&2
    exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "compare-tools.sh: needs root (network namespaces)" >&2
    exit 1
fi

"$root/scripts/deps.sh" nload bmon bwm-ng ifstat tmux xvfb procps iputils-ping dbus valgrind
if [ ! -x "$build/window/ostrel" ] || [ ! -x "$build/bench/idle_floor" ] ||
    [ ! -x "$build/bench/panel_host" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=OFF \
        -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=ON >/dev/null
    nice -n 19 cmake --build "$build" -j"${OSTREL_JOBS:-$(nproc)}" \
        --target ostrel idle_floor panel_host
fi
ostrel="$build/window/ostrel"
floor="$build/bench/idle_floor"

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
panel_pid=""
bus_pid=""
# Everything else started in the background that must end with the run.
started=()
# Each window gets settings and data folders of its own, as a new user's.
folders=0

cleanup() {
    set +e
    for p in "${started[@]}"; do kill "$p" 2>/dev/null; done
    [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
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

new_folders() {
    folders=$((folders + 1))
    echo "$work/w$folders"
}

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

start_xvfb() {
    ip netns exec "$ns" Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
}

stop_started() {
    for p in "${started[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    started=()
}

stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}

start_ping() {
    ip netns exec "$ns" ping -q -i 0.01 -s 1000 127.0.0.1 >/dev/null 2>&1 &
    started+=($!)
}

# Waits until a window's stderr holds its first-frame line; fails after
# $2 seconds.
await_first_frame() {
    local err="$1" limit="$2"
    for _ in $(seq $((limit * 10))); do
        grep -q 'first frame' "$err" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# One repeat of a case: the programs side by side; appends one line per
# program to cpu.tsv (case, N, repeat, process, then the figures or "ended").
run_once() {
    local label="$1" links="$2" traffic="$3" repeat="$4"
    start_xvfb

    # Terminals of 160x48 for the four tools; "exec" makes each pane's
    # process the tool itself.
    ip netns exec "$ns" tmux -L "$socket" new-session -d -s cmp -x 160 -y 48 -n nload \
        "exec nload -t 1000"
    tmux -L "$socket" new-window -t cmp -n bmon "exec bmon -r 1"
    tmux -L "$socket" new-window -t cmp -n bwm-ng "exec bwm-ng -t 1000"
    tmux -L "$socket" new-window -t cmp -n ifstat "exec ifstat 1"

    local names=(ostrel) dir
    declare -A pid
    dir="$(new_folders)"
    ip netns exec "$ns" env DISPLAY="$display" OSTREL_DATA_DIR="$dir/data" \
        OSTREL_CONFIG_DIR="$dir/config" QT_QPA_PLATFORM=xcb "$ostrel" 2>/dev/null &
    started+=($!)
    pid[ostrel]=$!
    if [ -n "$before" ]; then
        dir="$(new_folders)"
        ip netns exec "$ns" env DISPLAY="$display" OSTREL_DATA_DIR="$dir/data" \
            OSTREL_CONFIG_DIR="$dir/config" QT_QPA_PLATFORM=xcb \
            "$before/window/ostrel" 2>/dev/null &
        started+=($!)
        pid["ostrel before"]=$!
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
        >"$work/panel" 2>&1 &
    panel_pid=$!
    dir="$(new_folders)"
    mkdir -p "$dir/config"
    printf '[miniMeter]\nshown=true\n' >"$dir/config/ostrel.ini"
    ip netns exec "$ns" env DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" \
        OSTREL_DATA_DIR="$dir/data" OSTREL_CONFIG_DIR="$dir/config" \
        QT_QPA_PLATFORM=xcb "$ostrel" 2>/dev/null &
    started+=($!)
    pid["ostrel, tray and mini meter"]=$!
    names+=("ostrel, tray and mini meter")
    for mode in wake fill text; do
        ip netns exec "$ns" env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
            "$floor" "$mode" >/dev/null 2>&1 &
        started+=($!)
        pid["Qt window, $mode"]=$!
        names+=("Qt window, $mode")
    done
    names+=(nload bmon bwm-ng ifstat)
    [ "$traffic" = yes ] && start_ping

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
    for name in "${names[@]}"; do
        local p="${pid[$name]}"
        if [ ! -e "/proc/$p/stat" ]; then
            printf '%s\t%s\t%s\t%s\tended\n' "$label" "$links" "$repeat" "$name" >>"$work/cpu.tsv"
            continue
        fi
        local end end_ns
        end="$(ticks "$p")"
        end_ns="$(runtime_ns "$p")"
        awk -v label="$label" -v links="$links" -v repeat="$repeat" -v name="$name" \
            -v d="$((end - start[$name]))" -v dns="$((end_ns - start_ns[$name]))" -v t="$end" \
            -v hz="$hz" -v secs="$SECONDS_RUN" -v hwm="$(hwm_kb "$p")" \
            'BEGIN { printf "%s\t%d\t%d\t%s\t%.4f\t%.6f\t%.4f\t%.2f\n", label, links, repeat, name,
                     d / hz * 60 / secs, dns / 1e9 * 60 / secs, t / hz, hwm / 1024 }' \
            >>"$work/cpu.tsv"
    done

    stop_started
    kill "$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
    echo "panel, $label, repeat $repeat: $(cat "$work/panel")" >>"$work/panel.txt"
    kill "$bus_pid" 2>/dev/null || true
    wait "$bus_pid" 2>/dev/null || true
    panel_pid=""
    bus_pid=""
    tmux -L "$socket" kill-server 2>/dev/null || true
    stop_xvfb
}

# The window started alone, FRAME_STARTS times, each with new folders;
# appends to frames.tsv (case, N, ms from exec, ms from main).
first_frames() {
    local label="$1" links="$2"
    start_xvfb
    for _ in $(seq "$FRAME_STARTS"); do
        local dir launched
        dir="$(new_folders)"
        launched="$(now_ms)"
        ip netns exec "$ns" env DISPLAY="$display" OSTREL_REPORT_FIRST_FRAME=1 \
            OSTREL_DATA_DIR="$dir/data" OSTREL_CONFIG_DIR="$dir/config" QT_QPA_PLATFORM=xcb \
            "$ostrel" 2>"$dir.err" &
        started+=($!)
        if await_first_frame "$dir.err" 30; then
            sed -n 's/.*first frame \([0-9.]*\) ms after main (wall clock \([0-9]*\) ms).*/\2 \1/p' \
                "$dir.err" | head -1 | awk -v label="$label" -v links="$links" -v l="$launched" \
                '{ printf "%s\t%d\t%d\t%s\n", label, links, $1 - l, $2 }' >>"$work/frames.tsv"
        fi
        stop_started
    done
    stop_xvfb
}

# The instructions and repaints of one callgrind dump: "Ir repaints".
callgrind_figures() {
    awk '
        # Names are written once in full, then by their number alone.
        function name(s) {
            if (match(s, /^\([0-9]+\)/)) {
                id = substr(s, 1, RLENGTH)
                rest = substr(s, RLENGTH + 2)
                if (rest != "") names[id] = rest
                return names[id]
            }
            return s
        }
        /^fn=/ { name(substr($0, 4)) }
        /^cfn=/ { callee = name(substr($0, 5)) }
        /^calls=/ { if (callee ~ /^QWidgetRepaintManager::paintAndFlush\(/) repaints += substr($1, 7) }
        /^totals:/ { ir = $2 }
        END { printf "%d %d\n", ir, repaints }' "$1"
}

# The window and "Qt window, text" under callgrind side by side; appends to
# callgrind.tsv (case, N, process, Ir, span ms, repaints).
callgrind_case() {
    local label="$1" links="$2" traffic="$3"
    make_namespace "$links"
    start_xvfb
    [ "$traffic" = yes ] && start_ping
    local dir
    dir="$(new_folders)"
    ip netns exec "$ns" env DISPLAY="$display" OSTREL_REPORT_FIRST_FRAME=1 \
        OSTREL_DATA_DIR="$dir/data" OSTREL_CONFIG_DIR="$dir/config" QT_QPA_PLATFORM=xcb \
        valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/cg-ostrel" \
        "$ostrel" 2>"$dir.err" &
    started+=($!)
    local ostrel_cg=$!
    ip netns exec "$ns" env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
        valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/cg-text" \
        "$floor" text >/dev/null 2>&1 &
    started+=($!)
    local text_cg=$!
    if ! await_first_frame "$dir.err" 300; then
        echo "compare-tools.sh: the window showed nothing under callgrind in 300 s" >&2
        stop_started
        stop_xvfb
        ip netns delete "$ns"
        return
    fi
    sleep "$CALLGRIND_WARMUP"
    rm -f "$work"/cg-ostrel.* "$work"/cg-text.*
    local on_ostrel on_text off_ostrel off_text
    callgrind_control -i on "$ostrel_cg" >/dev/null 2>&1 || true
    on_ostrel="$(now_ms)"
    callgrind_control -i on "$text_cg" >/dev/null 2>&1 || true
    on_text="$(now_ms)"
    sleep "$CALLGRIND_SECONDS"
    callgrind_control -d "$ostrel_cg" >/dev/null 2>&1 || true
    off_ostrel="$(now_ms)"
    callgrind_control -d "$text_cg" >/dev/null 2>&1 || true
    off_text="$(now_ms)"
    local figures
    for process in ostrel text; do
        local dump="$work/cg-$process.1" span name
        if [ "$process" = ostrel ]; then
            span=$((off_ostrel - on_ostrel))
            name=ostrel
        else
            span=$((off_text - on_text))
            name="Qt window, text"
        fi
        if [ -s "$dump" ]; then
            figures="$(callgrind_figures "$dump")"
            printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$links" "$name" "${figures% *}" "$span" \
                "${figures#* }" >>"$work/callgrind.tsv"
        else
            printf '%s\t%s\t%s\tnone\t%s\t0\n' "$label" "$links" "$name" "$span" \
                >>"$work/callgrind.tsv"
        fi
    done
    stop_started
    stop_xvfb
    ip netns delete "$ns"
}

# Shared by the summaries: the median of list[1..n], leaving the lowest and
# highest in low and high.
stats_awk='
    function median(list, n,    i, j, v) {
        for (i = 2; i <= n; i++) {
            v = list[i]
            for (j = i - 1; j >= 1 && list[j] > v; j--) list[j + 1] = list[j]
            list[j + 1] = v
        }
        low = list[1]
        high = list[n]
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }'

# Median and min-max over the repeats, and the ratio to "Qt window, text" of
# the same repeat (runtime), whose median is shown.
summarise_cpu() {
    awk -F '\t' "$stats_awk"'
        function median_of(key, field, n,    i, list) {
            for (i = 1; i <= n; i++) list[i] = value[key, field, i]
            return median(list, n)
        }
        NR == FNR {
            if ($4 == "Qt window, text" && $5 != "ended") yardstick[$1, $3] = $6
            next
        }
        {
            key = $1 SUBSEP $4
            if (!(key in seen)) {
                seen[key] = 1
                order[++keys] = key
                links[key] = $2
            }
            if ($5 == "ended") {
                ended[key]++
                next
            }
            n = ++count[key]
            for (f = 5; f <= 8; f++) value[key, f, n] = $f
            if (yardstick[$1, $3] > 0) value[key, 9, ++ratios[key]] = $6 / yardstick[$1, $3]
        }
        END {
            for (k = 1; k <= keys; k++) {
                key = order[k]
                split(key, part, SUBSEP)
                name = part[2]
                if (ended[key]) name = name " (ended early in " ended[key] " of " ended[key] + count[key] ")"
                n = count[key]
                if (!n) {
                    printf "| %s | %d | %s | | | | | | |\n", part[1], links[key], name
                    continue
                }
                ticks = median_of(key, 5, n)
                runtime = median_of(key, 6, n)
                spread = sprintf("%.4f-%.4f", low, high)
                total = median_of(key, 7, n)
                rss = median_of(key, 8, n)
                ratio = ratios[key] ? sprintf("%.2f", median_of(key, 9, ratios[key])) : ""
                printf "| %s | %d | %s | %.2f | %.4f | %s | %s | %.2f | %.1f |\n", part[1],
                    links[key], name, ticks, runtime, spread, ratio, total, rss
            }
        }' "$work/cpu.tsv" "$work/cpu.tsv"
}

summarise_frames() {
    awk -F '\t' "$stats_awk"'
        function spread(list, n,    m) {
            m = median(list, n)
            return sprintf("%.1f (%.1f-%.1f)", m, low, high)
        }
        {
            if (!($1 in count)) order[++keys] = $1
            links[$1] = $2
            n = ++count[$1]
            exec[$1, n] = $3
            main[$1, n] = $4
        }
        END {
            for (k = 1; k <= keys; k++) {
                c = order[k]
                n = count[c]
                for (i = 1; i <= n; i++) {
                    a[i] = exec[c, i]
                    b[i] = main[c, i]
                }
                printf "| %s | %d | %s | %s | %d |\n", c, links[c], spread(a, n), spread(b, n), n
            }
        }' "$work/frames.tsv"
}

summarise_callgrind() {
    awk -F '\t' '
        NR == FNR {
            if ($3 == "Qt window, text" && $4 != "none") yardstick[$1] = $4 / ($5 / 1000)
            next
        }
        $4 == "none" {
            printf "| %s | %d | %s | no dump | %.1f | | | |\n", $1, $2, $3, $5 / 1000
            next
        }
        {
            rate = $4 / ($5 / 1000)
            ratio = yardstick[$1] > 0 ? sprintf("%.2f", rate / yardstick[$1]) : ""
            printf "| %s | %d | %s | %.0f | %.1f | %d | %.2f | %s |\n", $1, $2, $3, rate / 1000,
                $5 / 1000, $6, $6 / ($5 / 1000), ratio
        }' "$work/callgrind.tsv" "$work/callgrind.tsv"
}

cases=("few|$LINKS_FEW|no" "few, traffic|$LINKS_FEW|yes" "many|$LINKS_MANY|no")
: >"$work/cpu.tsv"
: >"$work/frames.tsv"
: >"$work/callgrind.tsv"
: >"$work/panel.txt"

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for c in "${cases[@]}"; do
    IFS='|' read -r label links traffic <<<"$c"
    make_namespace "$links"
    for repeat in $(seq "$REPEAT"); do
        run_once "$label" "$links" "$traffic" "$repeat"
    done
    ((FRAME_STARTS > 0)) && first_frames "$label" "$links"
    ip netns delete "$ns"
done
echo "load average after the CPU runs: $(cut -d ' ' -f 1-3 /proc/loadavg)"
if ((CALLGRIND_SECONDS > 0)); then
    callgrind_case few "$LINKS_FEW" no
    callgrind_case "few, traffic" "$LINKS_FEW" yes
    echo "load average after the callgrind runs: $(cut -d ' ' -f 1-3 /proc/loadavg)"
fi

echo
echo "CPU: repeats of each case: $REPEAT; in each, every process was measured over"
echo "$SECONDS_RUN s after $WARMUP s of warm-up. Figures are the median of the repeats:"
echo "  CPU s/min (ticks)    utime+stime (10 ms ticks), as CPU seconds a minute"
echo "  CPU s/min (runtime)  the same from the scheduler's runtime (ns), the precise one"
echo "  runtime min-max      the lowest and highest of the repeats"
echo "  x Qt text            runtime over that of \"Qt window, text\" in the same repeat,"
echo "                       the median of these per-repeat ratios"
echo "  CPU s total          CPU seconds since the process started (ticks)"
echo "  peak RSS MB          the peak resident set (VmHWM)"
echo
echo "| interfaces | N | process | CPU s/min (ticks) | CPU s/min (runtime) | runtime min-max | x Qt text | CPU s total | peak RSS MB |"
echo "|---|---:|---|---:|---:|---:|---:|---:|---:|"
summarise_cpu
echo
cat "$work/panel.txt"
if [ -s "$work/frames.tsv" ]; then
    echo
    echo "First frame: the window started alone on a fresh X server, each time with new"
    echo "settings and data folders; median (min-max) in ms, from just before exec and"
    echo "from the start of main, as the window reports it."
    echo
    echo "| interfaces | N | from exec, ms | from main, ms | starts |"
    echo "|---|---:|---:|---:|---:|"
    summarise_frames
fi
if [ -s "$work/callgrind.tsv" ]; then
    echo
    echo "Callgrind: the window and \"Qt window, text\" side by side, counted for"
    echo "$CALLGRIND_SECONDS s from $CALLGRIND_WARMUP s after the window's first frame:"
    echo "  thousand Ir/s  instructions executed (user space) per second of the span"
    echo "  span s         the wall time between switching counting on and the dump"
    echo "  repaints       calls of QWidgetRepaintManager::paintAndFlush in the span;"
    echo "  repaints/s     near 1 or above: the process kept its once-a-second pace"
    echo "  x Qt text      Ir/s over that of \"Qt window, text\" in the same run"
    echo
    echo "| interfaces | N | process | thousand Ir/s | span s | repaints | repaints/s | x Qt text |"
    echo "|---|---:|---|---:|---:|---:|---:|---|"
    summarise_callgrind
fi
