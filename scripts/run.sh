#!/usr/bin/env bash
# Builds Ostrel (release) and opens its window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
    -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target ostrel -j"$(nproc)"
exec "$root/build/release/window/ostrel" "$@"
