#!/usr/bin/env bash
# The README's test command: installs what is missing, builds, and runs every test
# (the desktop test starts its own Xvfb display with IceWM).
#   scripts/test.sh            the normal build
#   scripts/test.sh sanitize   the same suite built with ASan, UBSan and LeakSanitizer
#   scripts/test.sh soak       the soak test alone (VELNOR_SOAK_CYCLES, default 3000)
# Every build treats a warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-normal}
# The suite's own build, which the soak test shares.
configure_normal() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
}
case "$mode" in
normal)
    scripts/install-deps.sh test
    build=${BUILD_DIR:-build}
    configure_normal
    ;;
sanitize)
    scripts/install-deps.sh test
    build=${BUILD_DIR:-build-asan}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNOR_SANITIZE=ON \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
    ;;
soak)
    scripts/install-deps.sh test
    build=${BUILD_DIR:-build}
    configure_normal
    cmake --build "$build" -j"$(nproc)" --target tst_soak
    QT_QPA_PLATFORM=offscreen VELNOR_SOAK_CYCLES=${VELNOR_SOAK_CYCLES:-3000} "$build/tests/tst_soak"
    exit
    ;;
*)
    echo "usage: $0 [normal|sanitize|soak]" >&2
    exit 2
    ;;
esac
cmake --build "$build" -j"$(nproc)"
# The tests run side by side: each desktop test has its own program, port, folders
# and displays (and a busy login of its own, one processor, where a row loads it;
# such a test counts as two), and most of their time is spent waiting for a
# desktop: as many at once as there are cores. VELNOR_TEST_JOBS sets another number.
ctest --test-dir "$build" --output-on-failure -j"${VELNOR_TEST_JOBS:-$(nproc)}"
