#!/usr/bin/env bash
# At rest nothing wakes the client: after its first update, with its window in the
# tray, its threads together run again at most twice in 30 s, on IceWM's XEmbed tray
# and on LXQt's StatusNotifierItem host, each with a system bus (one of the test's
# own) and without one. It counts wakeups, not time, so a busy machine does not
# change the verdict.
# Each kind of tray is a ctest entry of its own.
#   rest_test.sh PROGRAM SERVICE PORT xembed|sni [SECONDS]
set -uo pipefail
program=$1 service=$2 port=$3 kind=$4 rest=${5:-30}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

begin_test "$program"
mkdir -p "$work/system-bus" "$work/no-system-bus"
at_end '[ -n "${system_bus_pid:-}" ] && kill "$system_bus_pid" 2>/dev/null'

start_demo_service
printf '[VELNOR]\r\nUser Name=rest\r\nMinimize=1\r\n' >"$work/app/Options.ini"

# A system bus of the test's own: a bus daemon that takes everyone and owns nothing,
# at an address that the client is given. Without one, the address names a socket
# in an empty folder.
system_bus=$(dbus-daemon --session --address="unix:path=$work/system-bus/socket" --fork \
    --print-pid=1 2>"$work/system-bus.log")
system_bus_pid=$system_bus

total_wakeups() { thread_wakeups "$1" | awk '{n += $3} END {print n + 0}'; }
quiet_for_3s() { # quiet_for_3s PID: none of its threads ran for 3 s
    local a
    a=$(total_wakeups "$1")
    sleep 3
    [ "$a" = "$(total_wakeups "$1")" ]
}
rest_row() { # rest_row NAME BUS_ADDRESS
    local name=$1 before_wakeups=$work/$1-before.txt after_wakeups=$work/$1-after.txt total
    DBUS_SYSTEM_BUS_ADDRESS=$2 start_client "$name.log"
    check "$name: the first request comes" wait_for 10 have_requests $((before + 1))
    check "$name: Start Minimized hides to the tray" wait_for 10 in_tray "$wid" "$kind"
    check "$name: one icon ($(icons))" wait_for 10 one_icon
    # What the start set in motion settles: the tray's answers and their bounds,
    # the save of a loaded file; on a busy machine (a sanitizer's suite beside other
    # desktops) the panel and the client take longer, so the rest begins once the
    # client has not run for 3 s in a row, looked at for 24 s at most. First the
    # start's own bounds (3 s on the tray's answers) run out, which no notice tells.
    sleep 5
    for _ in 1 2 3 4 5 6 7 8; do quiet_for_3s "$client" && break; done
    thread_wakeups "$client" >"$before_wakeups"
    # The rest itself, whose wakeups are counted.
    sleep "$rest"
    thread_wakeups "$client" >"$after_wakeups"
    wakeups_between "$before_wakeups" "$after_wakeups" >"$work/$name-wakeups.txt"
    total=$(awk '$1 == "total" {print $2}' "$work/$name-wakeups.txt")
    check "$name: at most 2 wakeups in ${rest} s ($(tr '\n' ' ' <"$work/$name-wakeups.txt"))" \
        test "$total" -le 2
    check "$name: nothing sent at rest" test "$(requests)" = $((before + 1))
    kill -TERM "$client"
    exit_code_of_client
    check "$name: SIGTERM ends with 0 (got $code)" test "$code" = 0
}

if [ "$kind" = xembed ]; then
    start_desktop tray
    rest_row "XEmbed tray, no system bus" "unix:path=$work/no-system-bus/socket"
    rest_row "XEmbed tray, a system bus" "unix:path=$work/system-bus/socket"
    stop_desktop
elif command -v lxqt-panel >/dev/null; then
    start_desktop sni
    rest_row "StatusNotifierItem host, no system bus" "unix:path=$work/no-system-bus/socket"
    rest_row "StatusNotifierItem host, a system bus" "unix:path=$work/system-bus/socket"
    stop_desktop
else
    echo "skip  StatusNotifierItem rows: lxqt-panel is not installed"
fi

summary
