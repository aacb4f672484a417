#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format (Debian's,
# with the root's .clang-format) makes of it, or when shellcheck finds
# anything in the scripts. Installs both tools when missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" --only clang-format shellcheck
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
shellcheck "${scripts[@]}"
echo "style: ${#sources[@]} sources formatted, ${#scripts[@]} scripts clean"
