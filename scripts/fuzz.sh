#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each from its seed corpus for a
# bounded time, printing the executions per target. Exits non-zero when a
# target finds a crash, a leak or undefined behaviour; the input that did it
# is left in the build directory's artifacts/ folder.
#
#   scripts/fuzz.sh [seconds per target]     (default 60, or OSTREL_FUZZ_SECONDS)
#   OSTREL_FUZZ_BUILD=<dir>                  (default build/fuzz)
#   OSTREL_FUZZ_TARGETS="fuzz_rows ..."      (default: every target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-${OSTREL_FUZZ_SECONDS:-60}}"
build="${OSTREL_FUZZ_BUILD:-$root/build/fuzz}"
read -r -a targets <<<"${OSTREL_FUZZ_TARGETS:-fuzz_rows fuzz_netlink}"

"$root/scripts/deps.sh" clang-14 libclang-rt-14-dev

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_PROBE=OFF \
    >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# The targets run side by side: each is bounded by time, not by work.
pids=()
for target in "${targets[@]}"; do
    # New inputs go to a working corpus in the build directory; the seeds in
    # the repository stay as they are.
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    echo "== $target: ${seconds}s"
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=25 \
        -print_final_stats=1 -artifact_prefix="$artifacts" \
        "$corpus" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
    pids+=("$!")
done

failed=0
summary=()
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    log="$build/$target.log"
    status=0
    wait "${pids[$i]}" || status=$?
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    if [ "$status" -ne 0 ]; then
        failed=1
        tail -n 60 "$log"
        summary+=("$target: FAILED (exit $status) after ${executions:-?} executions; see $build/artifacts/$target/")
    else
        summary+=("$target: ${executions:-?} executions in ${seconds}s, no failure")
    fi
done

printf '%s\n' "${summary[@]}"
exit "$failed"
