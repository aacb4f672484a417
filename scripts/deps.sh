#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need and
# that this machine lacks, together with any named as arguments. Debian 12,
# as root (or through sudo).
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-l10n-tools qt6-tools-dev libgl-dev
    libmnl-dev libsqlite3-dev tzdata
    libgtest-dev libgmock-dev libbenchmark-dev
    iproute2
    fonts-liberation fonts-wqy-microhei fonts-dejavu-core
    dpkg-dev desktop-file-utils appstream
)

# "--only NAME..." checks just the given packages (for stages that need no Qt).
if [ "${1:-}" = "--only" ]; then
    shift
    packages=()
fi

missing=()
for p in "${packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    # CI builds Qt for MinGW beside the Linux stages; their installs take
    # turns rather than fail on apt's lock.
    exec 9>"${TMPDIR:-/tmp}/ostrel-apt.lock"
    flock 9
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    flock -u 9
fi
