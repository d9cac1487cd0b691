#!/usr/bin/env bash
# The client follows the network: in a network namespace of the test's own, with a
# veth pair and the demo service on the namespace's loopback, an address that comes
# or goes brings an update within seconds, a flood of changes is coalesced, a change
# while an exchange waits opens no second connection and is reported once it has
# ended, a resume from suspend (a fake login manager on a private system bus) brings
# one update and a resume from anyone else none, also from a bus that came back in a
# folder made anew or by the second entry of its address, a bus that refuses the
# listener's rules is tried less and less often, and a system bus that never
# answers holds neither the first update nor the end. Needs root. The address rows
# and the bus rows are ctest entries of their own.
#   network_test.sh PROGRAM SERVICE PORT address|buses
set -uo pipefail
program=$1 service=$2 port=$3 part=$4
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
    [ -n "${bus_pid:-}" ] && kill -CONT "$bus_pid" 2>/dev/null && kill "$bus_pid" 2>/dev/null
    [ -n "${login1_pid:-}" ] && kill "$login1_pid" 2>/dev/null
    [ -n "${silent_pid:-}" ] && kill "$silent_pid" 2>/dev/null
    for p in "${row_pids[@]}"; do kill "$p" 2>/dev/null; done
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
row_pids=()
# A system bus listening at SOCKET where anyone may connect and own names, but only
# root the login manager's; CONFIG, more lines of its configuration. Its pid in
# $bus_pid. What it makes goes into $work/rows, so that nothing new appears beside
# a socket that a row leaves missing.
start_bus() { # start_bus SOCKET [CONFIG]
    mkdir -p "$work/rows"
    local config
    config=$(mktemp -p "$work/rows" bus-XXXX.conf)
    cat >"$config" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$1</listen>
  <auth>EXTERNAL</auth>
  ${2:-}
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <deny own="org.freedesktop.login1"/>
  </policy>
  <policy user="root">
    <allow own="org.freedesktop.login1"/>
  </policy>
</busconfig>
BUS
    dbus-daemon --config-file="$config" --nofork --nopidfile >>"$work/rows/bus.log" 2>&1 &
    bus_pid=$!
    row_pids+=("$bus_pid")
    wait_for 5 test -S "$1"
    bus_address=unix:path=$1
}
# The match rules that the client's connection holds on the bus started last, as the
# bus counts them (its statistics interface): the client listens for a resume once
# both of its rules are in place.
on_bus() { dbus-send --bus="$bus_address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "$@" 2>/dev/null; }
client_rules() {
    local name
    for name in $(on_bus org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' | tr -d '"'); do
        [ "$(on_bus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" | awk '/uint32/ {print $2}')" = "$client" ] ||
            continue
        on_bus org.freedesktop.DBus.Debug.Stats.GetConnectionStats "string:$name" |
            awk '/"MatchRules"/ {getline; print $3; exit}'
        return
    done
    echo 0
}
listening() { [ "$(client_rules)" -ge 2 ]; }
# The fake login manager on the bus at ADDRESS; its pid in $login1_pid.
start_login_manager() { # start_login_manager ADDRESS
    local log
    log=$(mktemp -p "$work/rows" login1-XXXX.log)
    /usr/bin/python3 "$here/fake_login_manager.py" "$1" owner >"$log" 2>&1 &
    login1_pid=$!
    row_pids+=("$login1_pid")
    wait_for 5 grep -q ready "$log"
}
stop_bus() { kill "$login1_pid" "$bus_pid" 2>/dev/null; wait "$login1_pid" "$bus_pid" 2>/dev/null; }

# A change 0.5 s after the first request left, while the service holds its answer
# (4.5 s, or 8 s, past the exchange's 5 s wait): nothing meanwhile, one request after.
change_while_waiting() { # change_while_waiting DELAY_MS WHAT COMMAND...
    local delay=$1 what=$2; shift 2
    start_service --delay "$delay"
    start_client "waiting-$delay.log"
    check "$what, service ${delay} ms: the first request comes" wait_for 10 have_requests $((before + 1))
    # The change half a second into the exchange's wait, as the row says.
    sleep 0.5
    "$@"
    # Past the settling time (3 s): a second connection that should not come would have.
    sleep 3
    check "$what, service ${delay} ms: no second connection while it waits" test "$(requests)" = $((before + 1))
    check "$what, service ${delay} ms: one more request once it has ended" wait_for 8 have_requests $((before + 2))
    # Past the settling time once more: a third that should not come would have.
    sleep 4
    check "$what, service ${delay} ms: and only one ($(($(requests) - before)))" test "$(requests)" = $((before + 2))
    ends_quickly "$what, service ${delay} ms"
}

if [ "$part" = address ]; then
    # ---- an address comes, then a flood of changes that ends with it gone ----
    start_service
    start_client address.log
    check "the first request comes" wait_for 10 have_requests $((before + 1))
    # Past the settling time: a request that should not come at rest would have.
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
    # Long enough for a request at once, which the gap forbids, to show.
    sleep 2
    # This build's gap between two such updates is 8 s (the shipped program's is a minute).
    check "100 flaps bring nothing at once: one extra update in the gap" test "$(requests)" = $((before + 2))
    check "the address that went brings one more after the gap" wait_for 12 have_requests $((before + 3))
    gap=$(seconds_since "$first_extra")
    check "not before the gap is over (after $gap s)" test "$gap" -ge 7
    # Past the settling time: a fourth that should not come would have.
    sleep 5
    check "the flood brought no more than those two ($(($(requests) - before - 1)))" test "$(requests)" = $((before + 3))
    check "an IPv6 address alone brings nothing" bash -c "ip netns exec $ns ip -6 addr add fd00::1/64 dev v0 2>/dev/null; sleep 5; [ \$(grep -c '^POST ' $work/requests.log) = $((before + 3)) ]"
    stop_client
    check "it ends with 0 (got $code)" test "$code" = 0

    # ---- an address that comes and goes again leaves the gap unused ----
    start_service
    start_client flap.log
    check "a flap: the first request comes" wait_for 10 have_requests $((before + 1))
    # Out of the first exchange, whose reply comes at once, before the flap.
    sleep 2
    in_ns ip addr add 10.200.0.9/24 dev v0
    # An address that stays for 0.3 s, as the row says.
    sleep 0.3
    in_ns ip addr del 10.200.0.9/24 dev v0
    # Past the settling time: a request that should not come would have.
    sleep 4
    check "a flap: an address that came and went brings nothing" test "$(requests)" = $((before + 1))
    in_ns ip addr add 10.200.0.10/24 dev v0
    check "a flap: a real change after it comes after the settling time alone" wait_for 5 have_requests $((before + 2))
    ends_quickly "a flap"
    in_ns ip addr del 10.200.0.10/24 dev v0

    # ---- a change while an exchange waits is reported once it has ended ----
    n=3
    for delay in 4500 8000; do
        change_while_waiting "$delay" "an address added" in_ns ip addr add "10.200.0.$n/24" dev v0
        n=$((n + 1))
    done
    for a in 4 3; do in_ns ip addr del "10.200.0.$a/24" dev v0; done
fi

if [ "$part" = buses ]; then
    # ---- a system bus that takes the connection and never answers ----
    /usr/bin/python3 "$here/desktop/silent_socket.py" "$work/silent_bus_socket" >"$work/silent-bus.log" 2>&1 &
    silent_pid=$!
    wait_for 5 grep -q ready "$work/silent-bus.log"
    system_bus="unix:path=$work/silent_bus_socket"
    start_service
    start_client silent-system-bus.log
    check "a silent system bus: the first request comes at once" wait_for 3 have_requests $((before + 1))
    # The end asked for while the listener waits on the silent bus.
    sleep 2
    ends_quickly "a silent system bus"
    kill "$silent_pid" 2>/dev/null
    system_bus=""

    # ---- the login manager on a private system bus: a resume from it counts, from anyone else not ----
    if command -v dbus-daemon >/dev/null && /usr/bin/python3 -c 'import gi' 2>/dev/null; then
        chmod 755 "$work"
        start_bus "$work/system_bus_socket"
        system_bus="unix:path=$work/system_bus_socket"
        start_login_manager "$system_bus"
        start_service
        start_client resume.log
        check "resume: the first request comes" wait_for 10 have_requests $((before + 1))
        check "resume: the client listens for a resume" wait_for 10 listening
        # Another user's process, refused the name, fakes a resume to everyone and to us.
        # Its script from a copy in the open work folder: that user may not enter the
        # tree the suite was cloned into (a 0700 home).
        cp "$here/fake_login_manager.py" "$work/fake_login_manager.py"
        chmod 644 "$work/fake_login_manager.py"
        setpriv --reuid 65534 --regid 65534 --clear-groups /usr/bin/python3 "$work/fake_login_manager.py" \
            "$system_bus" stranger "$client" >"$work/stranger.log" 2>&1
        check "resume: the stranger is refused the name" grep -q '^refused' "$work/stranger.log"
        check "resume: the stranger reached the client alone too" grep -q '^sent to everyone and to :' "$work/stranger.log"
        # Past the settling time: a request that should not come would have.
        sleep 5
        check "resume: a stranger's resume brings nothing" test "$(requests)" = $((before + 1))
        kill -USR1 "$login1_pid"
        # Past the settling time: a request that should not come would have.
        sleep 4
        check "resume: going to sleep asks for nothing" test "$(requests)" = $((before + 1))
        kill -USR2 "$login1_pid"
        check "resume: waking up brings a request within 6 s" wait_for 6 have_requests $((before + 2))
        # Past the settling time: a second that should not come would have.
        sleep 4
        check "resume: and only one" test "$(requests)" = $((before + 2))
        ends_quickly "resume"

        change_while_waiting 4500 "a resume" kill -USR2 "$login1_pid"
        change_while_waiting 8000 "a resume" kill -USR2 "$login1_pid"

        # The daemon stopped (its socket still takes connections), then one that is slow:
        # stopped for 2 s around the start, after which a resume still counts.
        start_service
        kill -STOP "$bus_pid"
        start_client stopped-bus.log
        check "a stopped system bus: the first request comes at once" wait_for 3 have_requests $((before + 1))
        ends_quickly "a stopped system bus"
        start_client slow-bus.log
        check "a slow system bus: the first request comes at once" wait_for 3 have_requests $((before + 1))
        # The bus stopped for 2 s around the start, as the row says.
        sleep 2
        kill -CONT "$bus_pid"
        check "a slow system bus: the client listens for a resume once it answers" wait_for 10 listening
        kill -USR2 "$login1_pid"
        check "a slow system bus: a resume counts once it answers" wait_for 6 have_requests $((before + 2))
        ends_quickly "a slow system bus"
        stop_bus

        # The bus's folder renamed away while no bus was there, and made anew, where a
        # bus then starts: the listener follows the path, not the folder it watched.
        mkdir -p "$work/run/dbus"
        system_bus="unix:path=$work/run/dbus/system_bus_socket"
        start_service
        start_client renamed-folder.log
        check "a bus folder made anew: the first request comes" wait_for 10 have_requests $((before + 1))
        # The listener looks at the folder from its first moment; the move a second on.
        sleep 1
        mv "$work/run/dbus" "$work/run/dbus.old"
        mkdir "$work/run/dbus"
        start_bus "$work/run/dbus/system_bus_socket"
        start_login_manager "$system_bus"
        check "a bus folder made anew: the client listens on the new bus" wait_for 10 listening
        kill -USR2 "$login1_pid"
        check "a bus folder made anew: its resume brings a request" wait_for 6 have_requests $((before + 2))
        ends_quickly "a bus folder made anew"
        stop_bus

        # An address of two entries, the first naming a file that is not there: the bus
        # of the second goes and comes back, and is followed again.
        mkdir -p "$work/rows/second"
        start_bus "$work/rows/second/system_bus_socket"
        start_login_manager "unix:path=$work/rows/second/system_bus_socket"
        system_bus="unix:path=$work/nothing/socket;unix:path=$work/rows/second/system_bus_socket"
        start_service
        start_client two-entries.log
        check "two entries: the first request comes" wait_for 10 have_requests $((before + 1))
        check "two entries: the client listens on the second entry's bus" wait_for 10 listening
        stop_bus
        # The bus gone for a second, as the row says.
        sleep 1
        start_bus "$work/rows/second/system_bus_socket"
        start_login_manager "unix:path=$work/rows/second/system_bus_socket"
        check "two entries: the client listens on the bus that came back" wait_for 10 listening
        kill -USR2 "$login1_pid"
        check "two entries: the bus that came back brings the resume" wait_for 6 have_requests $((before + 2))
        ends_quickly "two entries"
        stop_bus

        # A bus that takes one match rule of a connection and refuses the next: the
        # listener's tries come further and further apart (1, 2, 4, 8 s...), counted as
        # the connections that the bus announces.
        mkdir -p "$work/rows/norules"
        start_bus "$work/rows/norules/system_bus_socket" '<limit name="max_match_rules_per_connection">1</limit>'
        system_bus="unix:path=$work/rows/norules/system_bus_socket"
        dbus-monitor --address "$system_bus" \
            "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'" >"$work/rows/owners.log" 2>&1 &
        row_pids+=($!)
        wait_for 5 test -s "$work/rows/owners.log"
        start_client norules.log
        # The twenty seconds in which the tries are counted.
        sleep 20
        connections=$(awk '/member=NameOwnerChanged/ {n = 0; next} /^ +string/ {n++; if (n == 2 && $2 == "\"\"") c++} END {print c + 0}' "$work/rows/owners.log")
        check "a bus that refuses the rules: at most 6 tries in 20 s ($connections)" test "$connections" -le 6
        check "  but it is tried more than once" test "$connections" -ge 3
        ends_quickly "a bus that refuses the rules"
        stop_bus
    else
        echo "skip  the resume rows: dbus-daemon or python3-gi is not installed"
    fi
fi

summary
