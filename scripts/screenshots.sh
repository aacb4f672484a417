#!/usr/bin/env bash
# Takes the README's pictures of the real window under Xvfb: one of every
# page of the window, named by the page (docs/traffic.png, the Traffic page
# of an interface carrying traffic; docs/history.png, docs/usage.png,
# docs/about.png), docs/traffic-en.png (the Traffic page in English),
# docs/mini.png (the mini meter) and docs/tray.png (the tray icon's picture,
# drawn at four times its size).
#
# The window runs in a network namespace of this script's own, joined by a
# veth pair to a second one, so the picture shows the addresses kept for
# documentation (192.0.2.0/24, 00-00-5E-00-53-xx) and no interface of this
# machine.
# UDP sent across the pair for a minute gives the figures and the
# graph.
# Needs root (namespaces).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs}"
if [ "$(id -u)" -ne 0 ]; then
    echo "screenshots.sh makes network namespaces: run it as root" >&2
    exit 1
fi
"$root/scripts/deps.sh" xvfb python3

build="$root/build/screenshots"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF \
    -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_PROBE=OFF -DOSTREL_BUILD_SCREENSHOTS=ON >/dev/null
cmake --build "$build" --target ostrel_screenshots -j2 >/dev/null

tag=$$
nsA="ostrel-shot-a-$tag"
nsB="ostrel-shot-b-$tag"
pids=()
# The usage page shows what this run recorded, not the user's own.
data="$(mktemp -d)"
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$data"
    ip netns del "$nsA" 2>/dev/null || true
    ip netns del "$nsB" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$nsA"
ip netns add "$nsB"
ip link add veth0 address 00:00:5e:00:53:01 netns "$nsA" type veth \
    peer name veth0 address 00:00:5e:00:53:02 netns "$nsB"
ip -n "$nsA" link set dev veth0 alias "Ethernet link (veth)"
ip -n "$nsA" addr add 192.0.2.1/24 dev veth0
ip -n "$nsB" addr add 192.0.2.2/24 dev veth0
for ns in "$nsA" "$nsB"; do
    ip -n "$ns" link set dev lo up
    ip -n "$ns" link set dev veth0 up
done

display=""
for n in $(seq 90 99); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free X display among :90 to :99" >&2; exit 1; }
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

# Sends UDP to ADDRESS at a rate that swings about RATE bytes per second,
# for SECONDS; the receiver needs no socket: the interface counts what comes.
send() {
    ip netns exec "$1" python3 - "$2" "$3" "$4" <<'PY' &
import math, socket, sys, time
address, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
payload = bytes(1200)
start = time.monotonic()
while (now := time.monotonic() - start) < seconds:
    budget = rate * (1 + 0.6 * math.sin(now * 1.3)) / 20
    while budget > 0:
        sock.sendto(payload, (address, 9))
        budget -= len(payload)
    time.sleep(0.05)
PY
    pids+=($!)
}
send "$nsB" 192.0.2.1 1500000 70
send "$nsA" 192.0.2.2 180000 70

mkdir -p "$out"
ip netns exec "$nsA" env DISPLAY="$display" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    OSTREL_DATA_DIR="$data" "$build/window/ostrel_screenshots" "$out" 192.0.2.1
