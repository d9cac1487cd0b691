#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; only
# what is missing, so a prepared machine goes straight on.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    xvfb xauth icewm xdotool x11-utils imagemagick
    desktop-file-utils fonts-dejavu-core fonts-liberation2 file
)
if [ "${1:-}" = "--all" ]; then
    packages+=(libbenchmark-dev libcurl4-openssl-dev clang libclang-rt-14-dev valgrind)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
