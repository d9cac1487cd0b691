#!/usr/bin/env bash
# The client follows the network: in a network namespace of the test's own, with a
# veth pair and the demo service on the namespace's loopback, an address that comes
# or goes brings an update within seconds, a flood of changes is coalesced, a change
# while an exchange waits opens no second connection, and a resume from suspend (a
# fake login manager on a private system bus) brings one update. Needs root.
#   network_test.sh PROGRAM SERVICE PORT
set -uo pipefail
program=$1 service=$2 port=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop/common.sh
. "$here/desktop/common.sh"

ns=velnor-net-$$
work=$(mktemp -d)
mkdir -p "$work/app"
cp "$program" "$work/app/velnor"
printf '[VELNOR]\r\nUser Name=follow\r\n' >"$work/app/Options.ini"
cleanup() {
    [ -n "${client:-}" ] && kill -9 "$client" 2>/dev/null
    [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null
    ip netns del "$ns" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$(id -u)" -ne 0 ] || ! ip netns add "$ns" 2>/dev/null; then
    echo "skip  the network rows need root and network namespaces"
    summary
    exit 0
fi
in_ns() { ip netns exec "$ns" "$@"; }
in_ns ip link set lo up
in_ns ip link add v0 type veth peer name v1
in_ns ip link set v0 up
in_ns ip link set v1 up

start_service() { # start_service [--delay MS]
    [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    : >"$work/service.log"
    # Not through in_ns: a function in the background would be a shell of its own,
    # and $! would name that shell instead of the program.
    ip netns exec "$ns" "$service" --port "$port" --record "$work/requests.log" "$@" >"$work/service.log" 2>&1 &
    service_pid=$!
    wait_for 5 grep -q listening "$work/service.log"
}
# The client offscreen inside the namespace; no session bus, and the system bus that
# the row gives (none by default).
start_client() { # start_client LOG
    before=$(requests)
    ip netns exec "$ns" env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen \
        DBUS_SYSTEM_BUS_ADDRESS="${system_bus:-unix:path=$work/no-bus}" "$work/app/velnor" >"$work/$1" 2>&1 &
    client=$!
}
stop_client() {
    kill -TERM "$client"
    exit_code_of_client
}
seconds_since() { echo $((($(date +%s%N) - $1) / 1000000000)); }

# ---- an address comes, then a flood of changes that ends with it gone ----
start_service
start_client address.log
check "the first request comes" wait_for 10 have_requests $((before + 1))
sleep 4
check "nothing more at rest" test "$(requests)" = $((before + 1))
in_ns ip addr add 10.200.0.1/24 dev v0
check "an added address brings a request within 5 s" wait_for 5 have_requests $((before + 2))
first_extra=$(date +%s%N)
for _ in $(seq 1 100); do
    in_ns ip addr del 10.200.0.1/24 dev v0
    in_ns ip addr add 10.200.0.1/24 dev v0
done
in_ns ip addr del 10.200.0.1/24 dev v0
sleep 2
# This build's gap between two such updates is 8 s (the shipped program's is a minute).
check "100 flaps bring nothing at once: one extra update in the gap" test "$(requests)" = $((before + 2))
check "the address that went brings one more after the gap" wait_for 12 have_requests $((before + 3))
gap=$(seconds_since "$first_extra")
check "not before the gap is over (after $gap s)" test "$gap" -ge 7
sleep 5
check "the flood brought no more than those two ($(($(requests) - before - 1)))" test "$(requests)" = $((before + 3))
check "an IPv6 address alone brings nothing" bash -c "ip netns exec $ns ip -6 addr add fd00::1/64 dev v0 2>/dev/null; sleep 5; [ \$(grep -c '^POST ' $work/requests.log) = $((before + 3)) ]"
stop_client
check "it ends with 0 (got $code)" test "$code" = 0

# ---- a change while an exchange waits: no second connection meanwhile ----
start_service --delay 6000
start_client waiting.log
check "a slow service: the first request comes" wait_for 10 have_requests $((before + 1))
in_ns ip addr add 10.200.0.2/24 dev v0
sleep 5
check "a change while the exchange waits opens no second connection" test "$(requests)" = $((before + 1))
stop_client
in_ns ip addr del 10.200.0.2/24 dev v0

# ---- a resume from suspend, told by a fake login manager on a private system bus ----
if command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null; then
    cat >"$work/bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/bus.log" 2>&1 &
    bus_pid=$!
    wait_for 5 test -S "$work/system_bus_socket"
    system_bus="unix:path=$work/system_bus_socket"
    start_service
    start_client resume.log
    check "resume: the first request comes" wait_for 10 have_requests $((before + 1))
    sleep 4
    emit() {
        dbus-send --bus="$system_bus" --type=signal /org/freedesktop/login1 \
            org.freedesktop.login1.Manager.PrepareForSleep "boolean:$1"
    }
    emit true
    sleep 1
    check "resume: going to sleep asks for nothing" test "$(requests)" = $((before + 1))
    emit false
    check "resume: waking up brings a request within 6 s" wait_for 6 have_requests $((before + 2))
    sleep 4
    check "resume: and only one" test "$(requests)" = $((before + 2))
    stop_client
    check "resume: it ends with 0 (got $code)" test "$code" = 0
else
    echo "skip  the resume rows: dbus-daemon or dbus-send is not installed"
fi

summary
