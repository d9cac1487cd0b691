#!/usr/bin/env bash
# Start-up, memory and idle cost of Velnor Client against the toolkit floor (a bare
# Qt Widgets window with a tray icon), on an Xvfb desktop with IceWM.
#   bench/startup.sh [RUNS] [IDLE_SECONDS]      (defaults 7 and 60)
# Prints medians and the ratios of the targets.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
idle=${2:-60}
port=28418
build=${BUILD_DIR:-build-bench}

scripts/install-deps.sh bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_BENCH=ON \
    -DVELNOR_BUILD_TESTS=OFF -DVELNOR_UPDATE_HOST=127.0.0.1 -DVELNOR_UPDATE_PORT=$port >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

. scripts/desktop.sh
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    [ -n "${service:-}" ] && kill "$service" 2>/dev/null || true
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
start_desktop

"$build/tools/velnor-demo-service" --port $port --timestamps >"$work/service.log" 2>&1 &
service=$!
sleep 0.5

now() { date +%s%N; }
hwm() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
cpu_ns() { local t s=0; for t in /proc/"$1"/task/*/schedstat; do s=$((s + $(cut -d' ' -f1 "$t"))); done; echo $s; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
wait_line() { # wait_line FILE PATTERN: waits, bounded, until FILE has a line matching PATTERN
    local i
    for i in $(seq 1 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
    return 1
}

measure_floor() { # measure_floor NAME [ARGS]: one run of the floor, into NAME_ms and NAME_kib
    local name=$1 t0 t1
    shift
    t0=$(now)
    "$build/bench/velnor_floor" "$@" >"$work/$name.out" 2>/dev/null &
    pid=$!
    wait_line "$work/$name.out" '^active ' || { echo "$name floor never became active"; exit 1; }
    t1=$(awk '/^active / {print $2; exit}' "$work/$name.out")
    echo $(((t1 - t0) / 1000)) >>"$work/${name}_ms"
    sleep 1
    hwm $pid >>"$work/${name}_kib"
    kill $pid; wait $pid 2>/dev/null || true
}

: >"$work/floor_ms" ; : >"$work/floor_kib" ; : >"$work/ours_ms" ; : >"$work/ours_kib"
: >"$work/text_ms" ; : >"$work/text_kib" ; : >"$work/controls_ms" ; : >"$work/controls_kib"
for run in $(seq 1 "$runs"); do
    # The floor that draws the same controls, then the client: machine noise falls
    # on both. The bare and one-line floors are kept for reference.
    measure_floor controls --controls
    measure_floor floor
    # The same floor with one line of text: what any window with captions pays.
    measure_floor text --text

    app="$work/app$run"
    mkdir -p "$app"
    cp "$build/app/velnor" "$app/velnor"
    before=$(grep -c '^request ' "$work/service.log" || true)
    t0=$(now)
    "$app/velnor" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        [ "$(grep -c '^request ' "$work/service.log" || true)" -gt "$before" ] && break
        sleep 0.05
    done
    t1=$(grep '^request ' "$work/service.log" | sed -n "$((before + 1))p" | cut -d' ' -f2)
    [ -n "$t1" ] || { echo "the client sent no request"; exit 1; }
    echo $(((t1 - t0) / 1000)) >>"$work/ours_ms"
    sleep 1
    hwm $pid >>"$work/ours_kib"
    if [ "$run" -eq "$runs" ]; then
        c0=$(cpu_ns $pid)
        sleep "$idle"
        c1=$(cpu_ns $pid)
        idle_us=$(((c1 - c0) / 1000))
    fi
    kill -TERM $pid; wait $pid 2>/dev/null || true
done

f_ms=$(median <"$work/floor_ms"); o_ms=$(median <"$work/ours_ms")
f_kib=$(median <"$work/floor_kib"); o_kib=$(median <"$work/ours_kib")
t_ms=$(median <"$work/text_ms"); t_kib=$(median <"$work/text_kib")
echo "runs: $runs"
echo "floor: start to active          median $((f_ms / 1000)).$(printf %03d $((f_ms % 1000))) ms   (all µs: $(tr '\n' ' ' <"$work/floor_ms"))"
echo "ours:  start to first request   median $((o_ms / 1000)).$(printf %03d $((o_ms % 1000))) ms   (all µs: $(tr '\n' ' ' <"$work/ours_ms"))"
echo "floor: peak resident            median $f_kib KiB"
echo "ours:  peak resident            median $o_kib KiB"
echo "floor with one line of text: start to active $((t_ms / 1000)).$(printf %03d $((t_ms % 1000))) ms, peak resident $t_kib KiB (for reference)"
echo "ours:  CPU while idle for ${idle} s  $((idle_us / 1000)).$(printf %03d $((idle_us % 1000))) ms"
awk -v o="$o_ms" -v f="$f_ms" 'BEGIN {printf "ratio start-up      %.3f   (target <= 1.10)\n", o / f}'
awk -v o="$o_kib" -v f="$f_kib" 'BEGIN {printf "ratio peak memory   %.3f   (target <= 1.15)\n", o / f}'
awk -v o="$o_ms" -v f="$t_ms" -v m="$o_kib" -v k="$t_kib" 'BEGIN {printf "against the floor with text: start-up %.3f, peak memory %.3f (for reference)\n", o / f, m / k}'
c_ms=$(median <"$work/controls_ms"); c_kib=$(median <"$work/controls_kib")
echo "floor with the same controls: start to active $((c_ms / 1000)).$(printf %03d $((c_ms % 1000))) ms, peak resident $c_kib KiB"
awk -v o="$o_ms" -v f="$c_ms" -v m="$o_kib" -v k="$c_kib" 'BEGIN {printf "against the same-controls floor: start-up %.3f (target <= 1.05), peak memory %.3f (target <= 1.03)\n", o / f, m / k}'
awk -v u="$idle_us" 'BEGIN {printf "idle CPU            %.3f ms (target < 5 ms)\n", u / 1000}'
