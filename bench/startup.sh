#!/usr/bin/env bash
# Start-up, memory and idle cost of Velnor Client against the toolkit floor that
# draws the same controls (bench/floor.cpp --controls), on an Xvfb desktop with IceWM.
#   bench/startup.sh [RUNS] [IDLE_SECONDS] [IDLE_RUNS]      (defaults 15, 60 and 3)
# Start-up and peak memory: medians of RUNS interleaved runs (floor, client, floor,
# client, ...), so that machine noise falls on both. At rest: IDLE_RUNS interleaved
# runs of IDLE_SECONDS each, every program alone on the desktop, so that the shared
# pages of the proportional set size are its own: resident size (VmRSS), Pss (from
# /proc/PID/smaps_rollup) and CPU time at the end of the rest. Prints the ratios.
# Wakeups at rest: after those runs, the floor and the client once more on each
# kind of tray (IceWM's XEmbed tray, LXQt's StatusNotifierItem host), each with a
# system bus of the benchmark's own and without one, IDLE_SECONDS each: every
# thread's wakeups (context switches, a count that holds on a busy machine) per
# minute. The client's target: at most 1 a minute in all. The hand-over: ten later
# starts beside a running copy against ten --version, at most 1.5 times as long.
# The account: this build of the program and the floor print named moments of their
# start (VELNOR_BENCH_MOMENTS; no other build does), each taken here as the time
# since exec, so that every step of the client's start stands beside the floor's.
# VELNOR_BENCH_BASELINE=PROGRAM (another build of the client with its moments, such
# as an earlier commit's) runs it interleaved with the two in the start-up and rest
# runs, and its figures stand in a column of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
idle=${2:-60}
idle_runs=${3:-3}
port=28418
build=${BUILD_DIR:-build-bench}

scripts/install-deps.sh bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_BENCH=ON \
    -DVELNOR_BUILD_TESTS=OFF -DVELNOR_BENCH_MOMENTS=ON -DVELNOR_UPDATE_HOST=127.0.0.1 \
    -DVELNOR_UPDATE_PORT=$port >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

. scripts/desktop.sh
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    [ -n "${service:-}" ] && kill "$service" 2>/dev/null || true
    [ -n "${system_bus:-}" ] && kill "$system_bus" 2>/dev/null || true
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
start_desktop

"$build/tools/velnor-demo-service" --port $port --timestamps >"$work/service.log" 2>&1 &
service=$!
sleep 0.5

now() { date +%s%N; }
status_kib() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
pss_kib() { awk '$1 == "Pss:" {print $2}' "/proc/$1/smaps_rollup"; }
cpu_ns() { local t s=0; for t in /proc/"$1"/task/*/schedstat; do s=$((s + $(cut -d' ' -f1 "$t"))); done; echo $s; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
wait_line() { # wait_line FILE PATTERN: waits, bounded, until FILE has a line matching PATTERN
    local i
    for i in $(seq 1 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
    return 1
}
ms() { awk -v u="$1" 'BEGIN {printf "%.3f", u / 1000}'; } # µs as ms
record() { echo "$2" >>"$work/$1"; }
moments() { # moments NAME T0: each moment NAME printed, in µs after exec, into NAME_at_MOMENT
    local step t
    while read -r _ step t; do
        record "${1}_at_$step" $(((t - $2) / 1000))
    done < <(grep '^moment ' "$work/$1.err")
}

start_floor() { # start_floor NAME [ARGS]: starts the floor; its start to active (µs) into NAME_start
    local name=$1 t0 t1
    shift
    t0=$(now)
    "$build/bench/velnor_floor" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    wait_line "$work/$name.out" '^active ' || { echo "the $name floor never became active"; exit 1; }
    t1=$(awk '/^active / {print $2; exit}' "$work/$name.out")
    record "${name}_start" $(((t1 - t0) / 1000))
    started=$t0
}

baseline=${VELNOR_BENCH_BASELINE:-}
start_client() { # start_client NAME [PROGRAM]: starts the client; its start to first request (µs) into NAME_start
    local name=$1 app="$work/app" before t0 t1
    mkdir -p "$app"
    rm -f "$app/Options.ini"
    cp "${2:-$build/app/velnor}" "$app/velnor"
    before=$(grep -c '^request ' "$work/service.log" || true)
    t0=$(now)
    "$app/velnor" >/dev/null 2>"$work/$name.err" &
    pid=$!
    for _ in $(seq 1 200); do
        [ "$(grep -c '^request ' "$work/service.log" || true)" -gt "$before" ] && break
        sleep 0.05
    done
    t1=$(grep '^request ' "$work/service.log" | sed -n "$((before + 1))p" | cut -d' ' -f2)
    [ -n "$t1" ] || { echo "the client sent no request"; exit 1; }
    record "${name}_start" $(((t1 - t0) / 1000))
    record "${name}_at_received" $(((t1 - t0) / 1000))
    started=$t0
}

peak_and_stop() { # peak_and_stop NAME: the peak resident size a second on, then ends it
    sleep 1
    record "${1}_peak" "$(status_kib $pid VmHWM)"
    kill -TERM $pid; wait $pid 2>/dev/null || true
    pid=""
    moments "$1" "$started"
}

rest_and_stop() { # rest_and_stop NAME: after the rest, resident size, Pss and CPU time, then ends it
    local c0 c1
    sleep 2
    c0=$(cpu_ns $pid)
    sleep "$idle"
    c1=$(cpu_ns $pid)
    record "${1}_rss" "$(status_kib $pid VmRSS)"
    record "${1}_pss" "$(pss_kib $pid)"
    record "${1}_cpu" $(((c1 - c0) / 1000))
    kill -TERM $pid; wait $pid 2>/dev/null || true
    pid=""
    moments "$1" "$started"
}

for run in $(seq 1 "$runs"); do
    start_floor controls --controls; peak_and_stop controls
    start_client ours; peak_and_stop ours
    [ -n "$baseline" ] && { start_client base "$baseline"; peak_and_stop base; }
    # The bare floor and the floor with one line of text, for reference.
    start_floor bare; peak_and_stop bare
    start_floor text --text; peak_and_stop text
done
for run in $(seq 1 "$idle_runs"); do
    start_floor controls --controls; rest_and_stop controls
    start_client ours; rest_and_stop ours
    [ -n "$baseline" ] && { start_client base "$baseline"; rest_and_stop base; }
done

wake_and_stop() { # wake_and_stop NAME: each thread's wakeups per minute over the rest, then ends it
    sleep 5
    thread_wakeups $pid >"$work/$1.before"
    sleep "$idle"
    thread_wakeups $pid >"$work/$1.after"
    wakeups_between "$work/$1.before" "$work/$1.after" |
        awk -v s="$idle" '{printf "%s%s %.1f", sep, $1, $2 * 60 / s; sep = ", "} END {print ""}' >"$work/$1.wakeups"
    kill -TERM $pid; wait $pid 2>/dev/null || true
    pid=""
}
# A later start that hands over to the running copy opens no display: ten of them
# interleaved with ten --version (which opens nothing either), each timed from exec
# to its end, while the copy runs on IceWM's desktop.
handover_runs=10
hand_over() {
    local i t0
    start_client handover-copy
    for i in $(seq 1 "$handover_runs"); do
        t0=$(now)
        "$work/app/velnor" >/dev/null 2>&1
        record handover_start $((($(now) - t0) / 1000))
        t0=$(now)
        "$work/app/velnor" --version >/dev/null 2>&1
        record version_start $((($(now) - t0) / 1000))
    done
    kill -TERM $pid; wait $pid 2>/dev/null || true
    pid=""
}
hand_over
mkdir -p "$work/system-bus" "$work/no-system-bus"
system_bus=$(dbus-daemon --session --address="unix:path=$work/system-bus/socket" --fork --print-pid=1)
wake_rows=""
for desk in tray sni; do
    stop_desktop
    start_desktop $desk
    for bus in none own; do
        address="unix:path=$work/no-system-bus/socket"
        [ $bus = own ] && address="unix:path=$work/system-bus/socket"
        DBUS_SYSTEM_BUS_ADDRESS=$address start_floor "wake-floor-$desk-$bus" --controls
        wake_and_stop "wake-floor-$desk-$bus"
        DBUS_SYSTEM_BUS_ADDRESS=$address start_client "wake-ours-$desk-$bus"
        wake_and_stop "wake-ours-$desk-$bus"
        wake_rows="$wake_rows $desk-$bus"
    done
done

m() { median <"$work/$1"; }
spread() { sort -n "$work/$1" | awk '{a[NR]=$1} END {printf "%d..%d", a[1], a[NR]}'; }
all() { tr '\n' ' ' <"$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t ? "met" : "missed")}'; }

echo "runs: $runs interleaved; at rest: $idle_runs interleaved runs of ${idle} s"
[ -n "$baseline" ] && echo "baseline: $baseline"
# A row of the table: the floor's, ours and, where one ran, the baseline's.
row() { # row LABEL UNIT FIGURE [ms]
    local f o b
    if [ "${4:-}" = ms ]; then
        f="$(ms "$(m controls_$3)") $2" o="$(ms "$(m ours_$3)") $2"
        [ -n "$baseline" ] && b="$(ms "$(m base_$3)") $2"
    else
        f="$(m controls_$3) $2" o="$(m ours_$3) $2"
        [ -n "$baseline" ] && b="$(m base_$3) $2"
    fi
    printf '%-34s %12s %12s %12s\n' "$1" "$f" "$o" "${b:-}"
}
printf '%-34s %12s %12s %12s\n' "" "same-controls" "ours" "${baseline:+baseline}"
row "start to active / first request" ms start ms
row "peak resident (VmHWM)" KiB peak
row "resident after ${idle} s (VmRSS)" KiB rss
row "proportional set after ${idle} s" KiB pss
row "CPU time over ${idle} s at rest" ms cpu ms
echo "all start-up µs (every start, the rest runs included): floor $(all controls_start)| ours $(all ours_start)"
echo "for reference: bare floor $(ms "$(m bare_start)") ms, $(m bare_peak) KiB; one-label floor $(ms "$(m text_start)") ms, $(m text_peak) KiB"
r=$(ratio "$(m ours_start)" "$(m controls_start)"); echo "ratio start-up        $r (target <= 1.05) $(verdict "$r" 1.05)"
# Steps measured within one run, paired: NAME_from_A_to_B holds B - A of every run.
pair() { # pair NAME A B
    paste "$work/${1}_at_$2" "$work/${1}_at_$3" | awk '{print $2 - $1}' >"$work/${1}_from_$2_to_$3"
}
pair ours painted sent
pair ours controls tray
r=$(ratio "$(m ours_at_painted)" "$(m controls_at_painted)")
echo "ratio exec to first paint   $r (target <= 0.85) $(verdict "$r" 0.85)"
d=$(m ours_from_painted_to_sent)
echo "first paint to request sent $(ms "$d") ms, scatter $(spread ours_from_painted_to_sent) µs (target <= 1.5 ms) $(awk -v d="$d" 'BEGIN {print (d <= 1500 ? "met" : "missed")}')"
# The tray's step: within 1 ms of the 0.9 ms it took before the tray icon carried
# every picture (0.86 and 0.89 ms, measured beside the build that did).
d=$(m ours_from_controls_to_tray)
echo "controls to tray            $(ms "$d") ms, scatter $(spread ours_from_controls_to_tray) µs (target <= 1.9 ms) $(awk -v d="$d" 'BEGIN {print (d <= 1900 ? "met" : "missed")}')"
if [ -n "$baseline" ]; then
    pair base painted sent
    pair base controls tray
    echo "  the baseline: exec to first paint $(ratio "$(m base_at_painted)" "$(m controls_at_painted)") of the floor's," \
        "first paint to request $(ms "$(m base_from_painted_to_sent)") ms, controls to tray $(ms "$(m base_from_controls_to_tray)") ms," \
        "steady Pss $(ratio "$(m base_pss)" "$(m controls_pss)") of the floor's"
fi

# The account: medians of the start-up runs, in ms after exec, with the scatter (µs).
echo
echo "the account: median ms after exec (scatter in µs, min..max), $runs interleaved runs"
printf '%-12s %24s %24s %10s\n' moment same-controls ours "ours-floor"
for step in main application network controls tray options window shown painted drawn activation resolved connected sent received; do
    f="" o="" d=""
    [ -s "$work/controls_at_$step" ] && f="$(ms "$(m controls_at_$step)") ($(spread controls_at_$step))"
    [ -s "$work/ours_at_$step" ] && o="$(ms "$(m ours_at_$step)") ($(spread ours_at_$step))"
    [ -s "$work/controls_at_$step" ] && [ -s "$work/ours_at_$step" ] &&
        d=$(awk -v a="$(m ours_at_$step)" -v b="$(m controls_at_$step)" 'BEGIN {printf "%+.3f", (a - b) / 1000}')
    printf '%-12s %24s %24s %10s\n' "$step" "$f" "$o" "$d"
done
echo
echo "steps within each run, paired: median ms (scatter in µs)"
printf '%-26s %24s %24s\n' step same-controls ours
steps="main:application application:controls controls:window window:shown shown:painted painted:drawn"
steps="$steps application:network network:controls controls:tray tray:options drawn:activation"
steps="$steps activation:resolved resolved:connected connected:sent sent:received"
for s in $steps; do
    a=${s%%:*} b=${s#*:} f="" o=""
    if [ -s "$work/controls_at_$a" ] && [ -s "$work/controls_at_$b" ]; then
        pair controls "$a" "$b"
        f="$(ms "$(m controls_from_${a}_to_$b)") ($(spread controls_from_${a}_to_$b))"
    fi
    if [ -s "$work/ours_at_$a" ] && [ -s "$work/ours_at_$b" ]; then
        pair ours "$a" "$b"
        o="$(ms "$(m ours_from_${a}_to_$b)") ($(spread ours_from_${a}_to_$b))"
    fi
    printf '%-26s %24s %24s\n' "$a -> $b" "$f" "$o"
done
r=$(ratio "$(m ours_peak)" "$(m controls_peak)"); echo "ratio peak memory     $r (target <= 1.03) $(verdict "$r" 1.03)"
r=$(ratio "$(m ours_rss)" "$(m controls_rss)"); echo "ratio steady memory   $r (target <= 1.03) $(verdict "$r" 1.03)"
r=$(ratio "$(m ours_pss)" "$(m controls_pss)"); echo "ratio steady Pss      $r (target <= 1.00) $(verdict "$r" 1.00)"
echo
echo "wakeups at rest per minute, by thread, over ${idle} s after the start (and its first update) settled"
for row in $wake_rows; do
    desk=${row%-*} bus=${row#*-}
    label="IceWM's XEmbed tray"
    [ "$desk" = sni ] && label="LXQt's StatusNotifierItem host"
    [ "$bus" = none ] && label="$label, no system bus" || label="$label, a system bus"
    echo "$label"
    echo "  floor: $(cat "$work/wake-floor-$row.wakeups")"
    echo "  ours:  $(cat "$work/wake-ours-$row.wakeups")"
    t=$(grep -o 'total [0-9.]*' "$work/wake-ours-$row.wakeups" | cut -d' ' -f2)
    echo "  ours in all $t a minute (target <= 1) $(awk -v t="$t" 'BEGIN {print (t <= 1 ? "met" : "missed")}')"
done
r=$(ratio "$(m handover_start)" "$(m version_start)")
echo "a later start that hands over $(ms "$(m handover_start)") ms, --version $(ms "$(m version_start)") ms, $handover_runs each:" \
    "ratio $r (target <= 1.5) $(verdict "$r" 1.5)"
c=$(m ours_cpu); echo "idle CPU              $(ms "$c") ms over ${idle} s (target < 5 ms) $(awk -v c="$c" 'BEGIN {print (c < 5000 ? "met" : "missed")}')"
