#!/usr/bin/env bash
# The README's test command: installs what is missing, builds, and runs every test
# (the desktop test starts its own Xvfb display with IceWM).
#   scripts/test.sh            the normal build
#   scripts/test.sh sanitize   the same suite built with ASan, UBSan and LeakSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-normal}
case "$mode" in
normal)
    scripts/install-deps.sh test
    build=${BUILD_DIR:-build}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ;;
sanitize)
    scripts/install-deps.sh test
    build=${BUILD_DIR:-build-asan}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNOR_SANITIZE=ON >/dev/null
    ;;
*)
    echo "usage: $0 [normal|sanitize]" >&2
    exit 2
    ;;
esac
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j2
