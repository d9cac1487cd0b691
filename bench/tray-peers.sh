#!/usr/bin/env bash
# Velnor Client beside the tray programs users already keep running, on one Xvfb
# desktop with IceWM's tray: peak and steady resident memory, proportional set size
# and CPU time at rest for each. Not run by the tests; installs the peers (Debian 12
# packages) if they are missing.
#   bench/tray-peers.sh [IDLE_SECONDS]      (default 60)
# All programs run at the same time, as on a user's desktop, so Pss shares the
# common libraries out among them; peak and resident sizes are each program's own.
set -euo pipefail
cd "$(dirname "$0")/.."
idle=${1:-60}
port=28419
build=${BUILD_DIR:-build-bench}
peers=(qlipper nm-tray copyq cbatticon)

scripts/install-deps.sh bench
missing=()
for p in "${peers[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_BENCH=ON \
    -DVELNOR_BUILD_TESTS=OFF -DVELNOR_UPDATE_HOST=127.0.0.1 -DVELNOR_UPDATE_PORT=$port >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

. scripts/desktop.sh
work=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
export DESKTOP_FIRST_DISPLAY=260
start_desktop tray
# Each program keeps its settings away from the user's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

"$build/tools/velnor-demo-service" --port $port >"$work/service.log" 2>&1 &
pids+=($!)
mkdir -p "$work/app"
cp "$build/app/velnor" "$work/app/velnor"

status_kib() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
pss_kib() { awk '$1 == "Pss:" {print $2}' "/proc/$1/smaps_rollup"; }
# User and system time of the whole process, threads that have ended included (a sum
# over the live threads' schedstat would lose those); in clock ticks, as ns.
cpu_ns() { awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); print ($12 + $13) * 1e9 / hz}' "/proc/$1/stat"; }

declare -A pid_of
start() { # start NAME COMMAND...
    local name=$1
    shift
    "$@" >"$work/$name.log" 2>&1 &
    pid_of[$name]=$!
    pids+=($!)
}
start "Velnor Client" "$work/app/velnor"
for p in "${peers[@]}"; do
    command -v "$p" >/dev/null && start "$p" "$p"
done
sleep 5
declare -A cpu0
for name in "${!pid_of[@]}"; do
    kill -0 "${pid_of[$name]}" 2>/dev/null && cpu0[$name]=$(cpu_ns "${pid_of[$name]}")
done
sleep "$idle"

printf '%-14s %12s %12s %12s %14s\n' program "peak KiB" "RSS KiB" "Pss KiB" "CPU ms/${idle}s"
echo "(CPU in clock ticks of $((1000 / $(getconf CLK_TCK))) ms)"
for name in "${!pid_of[@]}"; do
    p=${pid_of[$name]}
    if ! kill -0 "$p" 2>/dev/null; then
        printf '%-14s %s\n' "$name" "did not keep running (see its log: $(tail -n 1 "$work/$name.log"))"
        continue
    fi
    c=$(awk -v a="$(cpu_ns "$p")" -v b="${cpu0[$name]:-0}" 'BEGIN {printf "%d", a - b}')
    printf '%-14s %12s %12s %12s %14s\n' "$name" "$(status_kib "$p" VmHWM)" "$(status_kib "$p" VmRSS)" \
        "$(pss_kib "$p")" "$(awk -v c="$c" 'BEGIN {printf "%.1f", c / 1e6}')"
done | sort -t' ' -k1,1
