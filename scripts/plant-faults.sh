#!/usr/bin/env bash
# Plants each fault of tests/data/faults.txt in turn in a clone of this checkout's
# HEAD, builds, runs the entries the row names, and says "caught" with the first red
# line, or "survived"; then takes the fault out again. The suite's own build and its
# ports and displays are left alone: the clone builds in a folder of its own, on
# ports and displays far from the suite's. Not part of CI: run it before resolving
# a change to the rooms the table covers, and give its table in the closing note.
#   scripts/plant-faults.sh [-j WORKERS] [ROW...]   (rows by number, from 1)
# Its table, in Markdown, also goes to plant-faults.md in the clone's folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
workers=1
if [ "${1:-}" = -j ]; then
    workers=$2
    shift 2
fi
top=${VELNOR_FAULTS_DIR:-$(mktemp -d /tmp/velnor-faults.XXXXXX)}
mkdir -p "$top"
table=$here/tests/data/faults.txt
rows=$(/usr/bin/python3 - "$table" <<'EOF'
import sys
blocks = [b for b in open(sys.argv[1]).read().split("\n\n") if b.startswith("fault: ")]
print(len(blocks))
EOF
)
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && mapfile -t wanted < <(seq 1 "$rows")

# One worker: a clone, its build, ports and displays of its own (far from the
# suite's 28420 and 100, and a second build's 29520 and 5000), and its rows in turn.
work() { # work N ROW...
    local n=$1 clone=$top/clone-$1 build=$top/clone-$1/build
    shift
    rm -rf "$clone"
    git clone -q "$here" "$clone"
    cmake -S "$clone" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELNOR_TEST_PORT_BASE=$((30520 + 100 * n)) -DVELNOR_TEST_DISPLAY_BASE=$((9000 + 3000 * n)) \
        >"$top/worker-$n.log" 2>&1
    cmake --build "$build" -j "$(nproc)" >>"$top/worker-$n.log" 2>&1
    local row
    for row in "$@"; do
        /usr/bin/python3 "$here/scripts/plant_fault.py" "$table" "$row" "$clone" "$build" >"$top/row-$row.txt" 2>&1 ||
            echo "| $row | (the script failed: $top/row-$row.txt) | | |" >>"$top/row-$row.txt"
        git -C "$clone" checkout -q -- .
    done
}

# The rows dealt out in turn, so that the long ones spread.
declare -a share
i=0
for row in "${wanted[@]}"; do
    share[$((i % workers))]+=" $row"
    i=$((i + 1))
done
pids=()
for n in $(seq 0 $((workers - 1))); do
    [ -n "${share[$n]:-}" ] || continue
    # shellcheck disable=SC2086
    work "$n" ${share[$n]} &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

{
    echo "| row | fault | red entries | outcome, and the first red line |"
    echo "|---|---|---|---|"
    for row in "${wanted[@]}"; do tail -n 1 "$top/row-$row.txt"; done
} | tee "$top/plant-faults.md"
! grep -q '| survived' "$top/plant-faults.md"
