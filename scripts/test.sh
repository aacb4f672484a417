#!/usr/bin/env bash
# Builds Ostrel with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test. Tests that need root (network namespaces) skip outside CI when
# not run as root; under CI=true they must run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
