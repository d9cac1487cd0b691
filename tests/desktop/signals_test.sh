#!/usr/bin/env bash
# SIGTERM at any moment of the start ends the program with 0 and leaves Options.ini
# as it was: a signal that comes before the event loop runs is kept for it.
#   signals_test.sh PROGRAM SERVICE PORT [STARTS]
set -uo pipefail
program=$1 service=$2 port=$3 starts=${4:-30}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

export DESKTOP_FIRST_DISPLAY=330
work=$(mktemp -d)
export DESKTOP_WM_LOG="$work/icewm.log"
mkdir -p "$work/app"
cp "$program" "$work/app/velnor"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
    [ -n "${client:-}" ] && kill -9 "$client" 2>/dev/null
    [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT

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

# The first milliseconds after the shell forks belong to the shell and the kernel's
# exec, before any code of the program can run; a sanitizer build's runtime then
# starts before the launcher's first line, for some 20 ms more.
earliest=5
ldd "$program" 2>/dev/null | grep -q libasan && earliest=40
wrong_codes="" damaged=0
for i in $(seq 1 "$starts"); do
    ms=$((earliest + RANDOM % (300 - earliest)))
    "$work/app/velnor" >"$work/start-$i.log" 2>&1 &
    client=$!
    sleep "$(printf '0.%03d' "$ms")"
    kill -TERM "$client"
    exit_code_of_client
    [ "$code" = 0 ] || wrong_codes="$wrong_codes ${ms}ms:$code"
    cmp -s "$work/app/Options.ini" "$work/reference.ini" || damaged=$((damaged + 1))
done
check "$starts signals at $earliest to 300 ms: every start ends with 0 (others:${wrong_codes:- none})" test -z "$wrong_codes"
check "$starts signals at $earliest to 300 ms: Options.ini as it was ($damaged changed)" test "$damaged" = 0
summary
