#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format (Debian's,
# with the root's .clang-format) makes of it, when shellcheck finds anything
# in the scripts, or when clang-tidy (the root's .clang-tidy) finds anything
# in the product code, or when a text of the window lacks its translation or
# a translation its text. Installs the tools when missing. clang-tidy reads the
# compile commands of build/tidy, configured here (the code generated at
# configure time is all it needs; nothing is built).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" clang-format shellcheck clang-tidy qt6-l10n-tools
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
shellcheck "${scripts[@]}"
echo "style: ${#sources[@]} sources formatted, ${#scripts[@]} scripts clean"

started=$SECONDS
tidy_build="$root/build/tidy"
# Configured each time, so that a source added since is in the commands.
cmake -S "$root" -B "$tidy_build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_PROBE=OFF >/dev/null
# Sources that include their own moc output need it generated (moc only).
cmake --build "$tidy_build" --target ostrel_window_autogen >/dev/null

# Every text of the window has its translation and no entry is left over:
# lupdate over the sources must leave translations/ as it is (it adds what
# is missing and drops what is obsolete, so a failure leaves the change in
# the tree to fill in).
cmake --build "$tidy_build" --target update_translations >/dev/null
if ! git diff --quiet -- translations/ || grep -q 'type="unfinished"' translations/*.ts; then
    git diff --stat -- translations/
    echo "translations: texts missing or obsolete (lupdate's result is in translations/)"
    exit 1
fi
echo "translations: complete"
# The product's own sources, not the code generated in the build folder.
run-clang-tidy -p "$tidy_build" -j"$(nproc)" -quiet \
    "^$root/(statistics|traffic|usage|window)/" >"$tidy_build/clang-tidy.log" 2>&1 || {
    # run-clang-tidy colours its output whether or not it goes to a terminal.
    sed 's/\x1b\[[0-9;]*m//g' "$tidy_build/clang-tidy.log" |
        grep -v '^clang-tidy\|warnings generated\|^Suppressed\|^Use -header-filter\|^$'
    echo "clang-tidy: findings above (all of it in $tidy_build/clang-tidy.log)"
    exit 1
}
echo "clang-tidy: product code clean ($((SECONDS - started)) s)"
