#!/usr/bin/env bash
# The README's run command: builds a client whose update host is the loopback demo
# service, starts the service, then the client. Without a display both run on an
# Xvfb desktop and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    scripts/install-deps.sh build look desktop
else
    scripts/install-deps.sh build look
fi
build=${BUILD_DIR:-build-demo}
port=${VELNOR_DEMO_PORT:-18080}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_BUILD_TESTS=OFF \
    -DVELNOR_UPDATE_HOST=127.0.0.1 -DVELNOR_UPDATE_PORT="$port" >/dev/null
cmake --build "$build" -j"$(nproc)"

# The program keeps Options.ini beside itself: run it from a folder of its own.
appdir="$root/$build/demo"
mkdir -p "$appdir"
cp "$build/app/velnor" "$appdir/velnor"

"$build/tools/velnor-demo-service" --port "$port" &
service=$!
trap 'kill $service 2>/dev/null; [ "${headless:-0}" = 1 ] && stop_desktop' EXIT

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
    # shellcheck source=desktop.sh
    . scripts/desktop.sh
    start_desktop
    "$appdir/velnor" &
    client=$!
    sleep "${VELNOR_DEMO_SECONDS:-4}"
    import -window root "$build/screenshot.png"
    echo "screenshot: $build/screenshot.png"
    if [ -t 0 ] && [ -z "${CI:-}" ]; then
        echo "the client runs on $DISPLAY; press Enter to end it"
        read -r _
    fi
    kill -TERM "$client" 2>/dev/null || true
    wait "$client" || true
else
    "$appdir/velnor"
fi
