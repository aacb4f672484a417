#!/usr/bin/env bash
# Builds Ostrel with AddressSanitizer and UndefinedBehaviorSanitizer, warnings
# as errors, and runs every test, then runs each fuzz target for a bounded
# time (60 s each; OSTREL_FUZZ_SECONDS=0 leaves the fuzzing out). Tests that
# need root (network namespaces) skip outside CI when not run as root; under
# CI=true they must run. Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# weston, XWayland and Qt's Wayland plugin: a Wayland session for the test
# of the window's choice of platform (x11-utils: xprop, to see the mini meter
# kept above there); devscripts: hardening-check for the package test; dbus:
# a private session bus for the tray icon's and the notifications' tests.
"$root/scripts/deps.sh" weston xwayland qt6-wayland x11-utils devscripts dbus
build="$root/build/asan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_WERROR=ON \
    >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@")

fuzz_seconds="${OSTREL_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" != 0 ]; then
    "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
