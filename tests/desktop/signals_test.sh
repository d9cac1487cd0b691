#!/usr/bin/env bash
# SIGTERM at any moment of the start leaves Options.ini as it was, and ends the
# program with 0 from the moment its handler is in place (the first line of main):
# a signal that comes before the event loop runs is kept for it. One that comes
# while the loader still maps the libraries ends the process by the system's
# default (143), before any code of the program has run.
# And while the start's error box waits for OK, SIGTERM ends the program with 0
# within a second: a logout never waits on it.
#   signals_test.sh PROGRAM SERVICE PORT MACHINE_AUTOSTART_DIR [STARTS]
set -uo pipefail
program=$1 service=$2 port=$3 machine_autostart=$4 starts=${5:-30}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

begin_test "$program"
at_end '[ -n "${blocked_entry:-}" ] && rmdir "$blocked_entry" 2>/dev/null'

start_desktop tray
start_demo_service
printf '[VELNOR]\r\nUser Name=signals\r\nMinimize=0\r\n' >"$work/app/Options.ini"
# One whole run first: the file as the program writes it is the one to keep.
"$work/app/velnor" >"$work/first.log" 2>&1 &
client=$!
check "a whole run: the first request comes" wait_for 10 have_requests 1
kill -TERM "$client"
exit_code_of_client
check "a whole run: it ends with 0 (got $code)" test "$code" = 0
cp "$work/app/Options.ini" "$work/reference.ini"

# Whether the process has its own SIGTERM handler in place (bit 15 of SigCgt):
# read just before the signal, so that a "no" may turn into a yes by the time it
# lands, never the other way round.
handles_term() {
    local mask
    mask=$(awk '$1 == "SigCgt:" {print $2}' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && [ $(((16#$mask >> 14) & 1)) = 1 ]
}
wrong_codes="" damaged=0 before_main=0
for i in $(seq 1 "$starts"); do
    ms=$((1 + RANDOM % 300))
    "$work/app/velnor" >"$work/start-$i.log" 2>&1 &
    client=$!
    sleep "$(printf '0.%03d' "$ms")"
    handled=0
    handles_term "$client" && handled=1
    kill -TERM "$client"
    exit_code_of_client
    if [ "$code" = 143 ] && [ "$handled" = 0 ]; then
        before_main=$((before_main + 1))
    elif [ "$code" != 0 ]; then
        wrong_codes="$wrong_codes ${ms}ms:$code"
    fi
    cmp -s "$work/app/Options.ini" "$work/reference.ini" || damaged=$((damaged + 1))
done
check "$starts signals at 1 to 300 ms: every start with its handler in place ends with 0, the others by the signal ($before_main before main; others:${wrong_codes:- none})" test -z "$wrong_codes"
check "$starts signals at 1 to 300 ms: Options.ini as it was ($damaged changed)" test "$damaged" = 0
# ---- the start's error box: "Load on startup" ticked, and the entry cannot be
# ---- written (a folder stands where it goes, in whichever store serves) ----
error_box() { xdotool search --name '^Velnor Client 1\.0\.1$' 2>/dev/null | head -1; }
has_error_box() { [ -n "$(error_box)" ]; }
mkdir -p "$XDG_CONFIG_HOME/autostart/Velnor.desktop"
if [ -d "$machine_autostart" ] && [ ! -e "$machine_autostart/Velnor.desktop" ]; then
    blocked_entry=$machine_autostart/Velnor.desktop
    mkdir "$blocked_entry"
fi
printf '[VELNOR]\r\nUser Name=signals\r\nAutoRun=1\r\n' >"$work/app/Options.ini"
cp "$work/app/Options.ini" "$work/box-reference.ini"
"$work/app/velnor" >"$work/box.log" 2>&1 &
client=$!
check "the start's error box: it opens" wait_for 10 has_error_box
ends_quickly "the start's error box"
check "the start's error box: Options.ini as it was" cmp -s "$work/app/Options.ini" "$work/box-reference.ini"
[ -n "${blocked_entry:-}" ] && rmdir "$blocked_entry"
blocked_entry=""

summary
