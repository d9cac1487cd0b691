#!/usr/bin/env bash
# One copy on one Options.ini wherever the user's home and runtime folder stand, as
# an ordinary user: a linked ~/.cache with a copy from before the login and a start
# after it; the runtime folder gone after the copy started; the runtime folder's
# tmpfs mounted anew under a running copy; a uid without a user entry; a cleaner
# that removes the places every 10 ms while a start comes; the user's inotify
# instances used up. The runtime folders are real tmpfs mounts in a mount namespace
# of the test's own (as root; elsewhere the rows are skipped).
# A start that finds no place at all to meet in runs, and a box says so.
#   places_test.sh PROGRAM SERVICE PORT [SCREENSHOT_DIR]
set -uo pipefail
program=$1 service=$2 port=$3 shots=${4:-/tmp}
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v unshare >/dev/null; then
    echo "skip  the places rows need root, to run as a throwaway user in a mount namespace"
    exit 0
fi
# The mounts below stay in a namespace of this test's own.
if [ -z "${VELNOR_PLACES_NAMESPACE:-}" ]; then
    exec env VELNOR_PLACES_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"
fi
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

begin_test "$program"
start_desktop tray
start_demo_service
# /run/user as a fresh tmpfs, seen by this namespace alone: the runtime folders
# made and mounted here are nobody else's.
mkdir -p /run/user
mount -t tmpfs -o mode=0755 tmpfs /run/user || { echo "FAIL  no tmpfs could be mounted on /run/user"; exit 1; }

# Two throwaway uids: one with a user entry (its home from the user database), one
# without. Their folders lie under a folder of root's that everybody may enter.
uid=$((64000 + RANDOM % 1000))
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
user=velnorplace$uid
base=$(mktemp -d /tmp/velnor-places.XXXXXX)
chmod 755 "$base"
# No session bus: the program asks none, and starts none by autolaunch.
nobus=unix:path=$base/no-bus
home=$base/home
useradd -M -d "$home" -u "$uid" -U -s /bin/sh "$user" || { echo "FAIL  no throwaway account could be made"; exit 1; }
nobody_uid=$((uid + 1000))
while getent passwd "$nobody_uid" >/dev/null; do nobody_uid=$((nobody_uid + 1)); done
cleanup_users() {
    pkill -KILL -u "$uid" 2>/dev/null
    pkill -KILL -u "$nobody_uid" 2>/dev/null
    userdel "$user" 2>/dev/null
    rm -rf "$base" "/tmp/velnor-$uid" "/tmp/velnor-$nobody_uid"
}
at_end cleanup_users

# The user's folders: the program folder, and a cache moved to another "disk", its
# link in the home's place.
mkdir -p "$home/app" "$base/disk/cache"
cp "$program" "$home/app/velnor"
printf '[VELNOR]\r\nUser Name=places\r\nMinimize=0\r\n' >"$home/app/Options.ini"
ln -s "$base/disk/cache" "$home/.cache"
chown -R "$uid:$uid" "$home" "$base/disk"
chown -h "$uid:$uid" "$home/.cache"
chmod 700 "$home" "$base/disk" "$base/disk/cache"
runtime=/run/user/$uid

login() { # the runtime folder as a login makes it: a private tmpfs of the user's
    mkdir -p "$runtime"
    mount -t tmpfs -o "mode=0700,uid=$uid,gid=$uid" tmpfs "$runtime"
}
logout() { # as the last session's end takes it
    umount -l "$runtime" 2>/dev/null
    rmdir "$runtime" 2>/dev/null
}
as() { # as UID HOME COMMAND...: as that user, with its runtime folder where there is one;
    # the command takes this process's place, so that its pid is the command's
    local who=$1 at=$2
    shift 2
    local with_runtime=()
    [ -d "/run/user/$who" ] && with_runtime=(XDG_RUNTIME_DIR="/run/user/$who")
    exec setpriv --reuid="$who" --regid="$who" --clear-groups \
        env -i HOME="$at" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS="$nobus" \
        "${with_runtime[@]}" "$@"
}
copies_of() { pgrep -u "$1" -f -x "$2" | wc -l; }
first_copy() { # first_copy ROW [WHO HOME]: the first copy (the user's by default), its window up
    local who=${2:-$uid} at=${3:-$home}
    (as "$who" "$at" "$at/app/velnor") >>"$work/first.log" 2>&1 &
    client=$!
    check "$1: the first copy's window comes" wait_for 15 found_window
}
# A later start of WHO's program in HOME/app joins the copy: one copy all along.
joins() { # joins WHO HOME ROW
    local who=$1 at=$2 row=$3
    (as "$who" "$at" timeout 30 "$at/app/velnor") >>"$work/later.log" 2>&1 &
    local later=$! copies code=running
    # A start that hands over ends within its bounds; one that runs as a second copy
    # is counted while it runs.
    wait_for 15 bash -c "! kill -0 $later 2>/dev/null" && { wait "$later"; code=$?; }
    copies=$(copies_of "$who" "$at/app/velnor")
    kill "$later" 2>/dev/null
    wait "$later"
    check "$row: one copy, not two ($copies)" test "$copies" = 1
    check "$row: the later start hands over and ends with 0 (got $code)" test "$code" = 0
}
later_start() { # later_start ROW: the user's later start joins (with its runtime folder where one is), the window forward
    joins "$uid" "$home" "$@"
    check "$1: the window is on screen" wait_for 5 on_screen "$wid"
}
end_row() { # end_row ROW: the copy ends at SIGTERM, and nothing of the user's is left
    kill -TERM "$client" 2>/dev/null
    exit_code_of_client
    check "$1: the copy ends with 0 (got $code)" test "$code" = 0
    check "$1: nothing of the user's runs after it ($(pgrep -u "$uid" -d, -l))" \
        wait_for 5 bash -c "[ \"\$(pgrep -u $uid | wc -l)\" = 0 ]"
}
socket_in() { compgen -G "$1/*.socket" >/dev/null; }

# ---- a linked cache: a copy from before the login, a start after it ----
first_copy "before the login"
login
later_start "before the login, a start after it"
check "before the login: the copy took the runtime folder that came" wait_for 5 socket_in "$runtime/velnor"
end_row "before the login"

# ---- the runtime folder gone after the copy started ----
first_copy "after the last logout"
logout
later_start "after the last logout, a start"
end_row "after the last logout"

# ---- the runtime folder's tmpfs mounted anew under the copy, then a start ----
login
first_copy "a runtime folder mounted anew"
umount -l "$runtime"
mount -t tmpfs -o "mode=0700,uid=$uid,gid=$uid" tmpfs "$runtime"
later_start "a runtime folder mounted anew, a start"
check "a runtime folder mounted anew: the copy is met there again" wait_for 5 socket_in "$runtime/velnor"
later_start "a runtime folder mounted anew, a start there alone"
end_row "a runtime folder mounted anew"

# ---- a cleaner removes the places every 10 ms while a start comes ----
first_copy "a cleaner"
(as "$uid" "$home" bash -c "end=\$((SECONDS + 4)); while [ \$SECONDS -lt \$end ]; do rm -rf '$runtime/velnor' '$base/disk/cache/velnor'; sleep 0.01; done") &
cleaner=$!
sleep 1
later_start "a cleaner at work, a start"
wait "$cleaner"
check "a cleaner: the copy's places are back after it" wait_for 5 socket_in "$runtime/velnor"
later_start "a cleaner gone, a start"
end_row "a cleaner"

# ---- the user's inotify instances used up, the home's place removed ----
(as "$uid" "$home" /usr/bin/python3 -c '
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
held = []
while len(held) < 100000:
    fd = libc.inotify_init1(0)
    if fd < 0:
        break
    held.append(fd)
print(len(held), flush=True)
time.sleep(30)
') >"$work/inotify.log" 2>&1 &
hog=$!
wait_for 5 test -s "$work/inotify.log"
first_copy "no inotify instance left ($(cat "$work/inotify.log") held)"
kill "$hog" 2>/dev/null
wait "$hog" 2>/dev/null
rm -rf "$base/disk/cache/velnor"
later_start "no inotify instance, the home's place removed, a start"
check "no inotify instance: the copy made the home's place anew at that call" wait_for 5 socket_in "$base/disk/cache/velnor"
end_row "no inotify instance"

# ---- a uid without a user entry: no home of its own, no runtime folder ----
nobody_home=$base/nobody
mkdir -p "$nobody_home/app"
cp "$program" "$nobody_home/app/velnor"
printf '[VELNOR]\r\nUser Name=nobody\r\nMinimize=0\r\n' >"$nobody_home/app/Options.ini"
chown -R "$nobody_uid:$nobody_uid" "$nobody_home"
first_copy "no user entry" "$nobody_uid" "$nobody_home"
joins "$nobody_uid" "$nobody_home" "no user entry"
kill -TERM "$client" 2>/dev/null
exit_code_of_client

# ---- no place at all: another user made the shared folder first, and there is no
# ---- home and no runtime folder: the copy runs, and says so in a box ----
alone_uid=$((nobody_uid + 1))
while getent passwd "$alone_uid" >/dev/null; do alone_uid=$((alone_uid + 1)); done
at_end "rm -rf /tmp/velnor-$alone_uid"
mkdir -m 700 "/tmp/velnor-$alone_uid"
chown -R "$alone_uid:$alone_uid" "$nobody_home"
(as "$alone_uid" "$nobody_home" "$nobody_home/app/velnor") >>"$work/alone.log" 2>&1 &
client=$!
alone_box() { xdotool search --onlyvisible --name '^Velnor Client [0-9.]+$' >/dev/null 2>&1; }
check "no place to meet: the copy runs" wait_for 15 found_window
check "no place to meet: a box over its window says it runs on its own" wait_for 10 alone_box
check "no place to meet: standard error says so too" grep -q "this copy runs on its own" "$work/alone.log"
shot places-alone
kill -TERM "$client" 2>/dev/null
exit_code_of_client
pkill -KILL -u "$alone_uid" 2>/dev/null

summary
