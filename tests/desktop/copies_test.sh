#!/usr/bin/env bash
# One copy per program folder: a second start brings the running copy's window
# forward (from the tray too) and ends with 0 without touching Options.ini, so a
# change saved in the survivor is still in the file after its end; two starts at
# the same moment leave exactly one copy; the program of another folder runs beside.
#   copies_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

begin_test "$program"
mkdir -p "$shots" "$work/other"
cp "$program" "$work/other/velnor"
extra=()
at_end 'for p in "${extra[@]}"; do kill -9 "$p" 2>/dev/null; done'

copies() { pgrep -f -x "$work/app/velnor" | wc -l; }
windows() { xdotool search --name '^Velnor Client$' 2>/dev/null | wc -l; }
one_copy() { [ "$(copies)$(windows)" = 11 ]; }
ended() { # ended PID: waits (at most 5 s) for PID to end; its code, or 124, in $code
    local i
    code=124
    for i in $(seq 1 50); do
        if ! kill -0 "$1" 2>/dev/null; then wait "$1"; code=$?; return; fi
        sleep 0.1
    done
}

start_desktop tray
start_demo_service

# ---- the first copy in the tray; a second start brings it back ----
printf '[VELNOR]\r\nUser Name=first\r\nMinimize=1\r\n' >"$work/app/Options.ini"
start_client first.log
check "the first copy: its first request comes" wait_for 10 have_requests $((before + 1))
check "the first copy: Start Minimized hides it to the tray" wait_for 5 unmapped "$wid"
# Its save of the loaded values has run: the five lines are there.
wait_for 5 grep -q '^PassWord=' "$work/app/Options.ini"
cp "$work/app/Options.ini" "$work/before-second.ini"
requests_before_second=$(requests)
"$work/app/velnor" >"$work/second.log" 2>&1 &
second=$!
ended "$second"
check "a second start ends with 0 (got $code)" test "$code" = 0
check "and brings the first copy's window back from the tray" wait_for 5 viewable "$wid"
check "one window, one copy ($(windows) windows, $(copies) copies)" test "$(windows)$(copies)" = 11
check "one icon ($(icons))" one_icon
check "the second start sent nothing" test "$(requests)" = "$requests_before_second"
check "nor touched Options.ini" cmp -s "$work/app/Options.ini" "$work/before-second.ini"
shot copies-1-forward

# ---- a change saved in the survivor stays after a second start and its end ----
xdotool windowactivate --sync "$wid" 2>/dev/null
wait_for 5 focused
xdotool key ctrl+a
xdotool type --delay 30 "survivor"
check "the survivor saves the change" wait_for 5 grep -q $'^User Name=survivor\r$' "$work/app/Options.ini"
"$work/app/velnor" >"$work/third.log" 2>&1 &
third=$!
ended "$third"
check "another start ends with 0 (got $code)" test "$code" = 0
kill -TERM "$client"
exit_code_of_client
check "the survivor ends with 0 (got $code)" test "$code" = 0
check "the file holds the change" grep -q $'^User Name=survivor\r$' "$work/app/Options.ini"

# ---- two starts at the same moment leave one copy ----
printf '[VELNOR]\r\nUser Name=race\r\nMinimize=0\r\n' >"$work/app/Options.ini"
for round in 1 2 3; do
    "$work/app/velnor" >"$work/race-$round-a.log" 2>&1 &
    a=$!
    "$work/app/velnor" >"$work/race-$round-b.log" 2>&1 &
    b=$!
    extra=("$a" "$b")
    wait_for 10 has_window
    check "two starts at once, round $round: one copy stays ($(copies) copies, $(windows) windows)" \
        wait_for 10 one_copy
    for p in "$a" "$b"; do kill -TERM "$p" 2>/dev/null; done
    for p in "$a" "$b"; do
        ended "$p"
        check "two starts at once, round $round: each ends with 0 (got $code)" test "$code" = 0
    done
    extra=()
done

# ---- the program of another folder is a copy of its own ----
printf '[VELNOR]\r\nUser Name=one\r\n' >"$work/app/Options.ini"
printf '[VELNOR]\r\nUser Name=other\r\n' >"$work/other/Options.ini"
start_client one.log
"$work/other/velnor" >"$work/other.log" 2>&1 &
other=$!
extra=("$other")
check "another folder's program runs beside: two windows" wait_for 10 bash -c "[ \$(xdotool search --name '^Velnor Client\$' 2>/dev/null | wc -l) = 2 ]"
kill -TERM "$other"
ended "$other"
extra=()
check "another folder's program ends with 0 (got $code)" test "$code" = 0
kill -TERM "$client"
exit_code_of_client
check "and so does the first (got $code)" test "$code" = 0

summary
