#!/usr/bin/env bash
# A second compiler over the product and its tests: clang (Debian's 14), an
# optimised build (Release), warnings as errors, into build/clang; then the
# tests of that build that need neither root nor minutes (labels kernel,
# package, crash and wayland left out). The benchmarks and fuzzers are left
# out: the test build and scripts/fuzz.sh build those. Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/clang"
started=$SECONDS

"$root/scripts/deps.sh" clang-14
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release \
    -DOSTREL_WERROR=ON -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" -LE 'kernel|package|crash|wayland' "$@")
echo "clang build: $((SECONDS - started)) s"
