#!/usr/bin/env bash
# One copy per program folder: a second start brings the running copy's window
# forward (from the tray too, to the user's workspace, with its open box) and ends
# with 0 without touching Options.ini, so a change saved in the survivor is still in
# the file after its end; starts at the same moment leave exactly one copy; the
# folder's other names (a rename, a bind mount) and another network namespace meet
# the same copy; a frozen copy and a copy on another display are said in a box, and
# a start that waits ends at once on SIGTERM; the program of another folder runs
# beside.
#   copies_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR
set -uo pipefail
# The rows remove the user's meeting folders, as a cleaner would. As root they run in
# a mount namespace of the test's own, where the runtime folder and the home's cache
# are folders of its own: the copies of the tests beside it, the same user's, are
# neither woken by the removal nor parted from their later starts.
if [ "$(id -u)" = 0 ] && [ -z "${VELNOR_OWN_MEETING_PLACES:-}" ] && unshare -m true 2>/dev/null; then
    export VELNOR_OWN_MEETING_PLACES=1
    exec unshare -m --propagation private bash -c '
        home=$(getent passwd 0 | cut -d: -f6)
        if [ -d /run/user/0 ]; then mount -t tmpfs -o mode=0700 velnor-places /run/user/0 || exit 1; fi
        mkdir -p "$home/.cache" && mount -t tmpfs -o mode=0700 velnor-places "$home/.cache" || exit 1
        exec bash "$0" "$@"' "$0" "$@"
fi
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
# The box is on screen and not minimised.
box_forward() { viewable "$1" && [ "$(wm_state "$1")" = Normal ] && ! net_hidden "$1"; }
check_quiet=0
start_ten() { # start_ten NAME: ten starts at once, their pids in $many, logs NAME-1.log...
    local i
    many=()
    for i in $(seq 1 10); do
        "$work/app/velnor" >"$work/$1-$i.log" 2>&1 &
        many+=($!)
    done
    extra=("${many[@]}")
}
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
check "the first copy: Start Minimized hides it to the tray" wait_for 5 in_tray "$wid" xembed
# Its save of the loaded values has run: the five lines are there.
wait_for 5 grep -q '^PassWord=' "$work/app/Options.ini"
cp "$work/app/Options.ini" "$work/before-second.ini"
requests_before_second=$(requests)
"$work/app/velnor" >"$work/second.log" 2>&1 &
second=$!
ended "$second"
check "a second start ends with 0 (got $code)" test "$code" = 0
check "and brings the first copy's window back from the tray" wait_for 5 on_screen "$wid"
check "one window, one copy ($(windows) windows, $(copies) copies)" test "$(windows)$(copies)" = 11
check "one icon ($(icons))" one_icon
check "the second start sent nothing" test "$(requests)" = "$requests_before_second"
check "nor touched Options.ini" cmp -s "$work/app/Options.ini" "$work/before-second.ini"
shot copies-1-forward

# ---- to the user's workspace: a window left on another one comes to this one ----
xdotool set_desktop_for_window "$wid" 1
xdotool set_desktop 0
check "the window is on workspace 2, out of sight" wait_for 5 elsewhere "$wid"
DESKTOP_STARTUP_ID=velnor-copies-test-1 "$work/app/velnor" >"$work/workspace.log" 2>&1 &
ended $!
check "a start from workspace 1 ends with 0 (got $code)" test "$code" = 0
check "the window carries that start's launcher token" \
    bash -c "xprop -id $wid _NET_STARTUP_ID | grep -q '\"velnor-copies-test-1\"'"
check "and the window is on workspace 1 ($(xdotool get_desktop_for_window "$wid" 2>/dev/null))" \
    wait_for 5 bash -c "[ \"\$(xdotool get_desktop_for_window $wid 2>/dev/null)\" = 0 ]"
check "on screen" wait_for 5 on_screen "$wid"
shot copies-2-workspace

# ---- the About box comes forward with the window ----
open_menu h
xdotool key a
check "About is open" wait_for 5 has_about
about=$(about_box)
xdotool windowminimize "$wid"
check "the window minimised goes to the tray" wait_for 5 in_tray "$wid" xembed
check "and About left the screen and the taskbar with it" wait_for 5 gone_from_sight "$about"
"$work/app/velnor" >"$work/about.log" 2>&1 &
ended $!
check "a start with About open ends with 0 (got $code)" test "$code" = 0
check "the window is back" wait_for 5 on_screen "$wid"
check "and About with it, on screen, not minimised" wait_for 5 box_forward "$about"
shot copies-3-about
xdotool windowactivate --sync "$about" 2>/dev/null
xdotool key Escape
wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Information\$' >/dev/null 2>&1"

# ---- the folder's other names, and another network namespace, meet the same copy ----
mv "$work/app" "$work/renamed"
"$work/renamed/velnor" >"$work/renamed.log" 2>&1 &
ended $!
mv "$work/renamed" "$work/app"
check "a start of the renamed folder ends with 0 (got $code)" test "$code" = 0
check "one window after it ($(windows))" test "$(windows)" = 1
if [ "$(id -u)" = 0 ] && mkdir -p "$work/bound" && mount --bind "$work/app" "$work/bound"; then
    "$work/bound/velnor" >"$work/bound.log" 2>&1 &
    ended $!
    umount "$work/bound"
    check "a start through a bind mount ends with 0 (got $code)" test "$code" = 0
    check "one window after it ($(windows))" test "$(windows)" = 1
    unshare -n "$work/app/velnor" >"$work/netns.log" 2>&1 &
    ended $!
    check "a start in another network namespace ends with 0 (got $code)" test "$code" = 0
    check "one window after it ($(windows))" test "$(windows)" = 1
else
    echo "skip  the bind mount and the network namespace: root only"
fi

# ---- starts from other environments meet the same copy: no runtime folder (su,
# ---- cron, a bare ssh), another HOME, the lock or the whole meeting folder removed
# ---- by a cleaner, no /proc ----
name=velnor-$(printf '%x-%x' $(stat -c '%d %i' "$work/app"))
places=()
for place in "/run/user/$(id -u)/velnor" "$(getent passwd "$(id -u)" | cut -d: -f6)/.cache/velnor"; do
    [ -e "$place/$name.lock" ] && places+=("$place")
done
check "the copy holds a lock where the user's identity puts it (${places[*]})" test "${#places[@]}" -ge 1
joins() { # joins ROW COMMAND...: a start that ends with 0 and leaves one window
    "${@:2}" >"$work/joins.log" 2>&1 &
    ended $!
    check "$1: ends with 0 (got $code)" test "$code" = 0
    check "$1: one window, one copy ($(windows) windows, $(copies) copies)" test "$(windows)$(copies)" = 11
}
joins "a start without XDG_RUNTIME_DIR" env -u XDG_RUNTIME_DIR "$work/app/velnor"
joins "a start with another HOME" env HOME="$work/elsewhere" "$work/app/velnor"
for place in "${places[@]}"; do rm -f "$place/$name.lock"; done
joins "a start right after the lock files were removed" "$work/app/velnor"
remade() { for place in "${places[@]}"; do [ -e "$place/$name.lock" ] || return 1; done; }
check "the copy makes its lock files anew" wait_for 5 remade
for place in "${places[@]}"; do rm -r "$place"; done
check "the copy makes its meeting folders anew" wait_for 5 remade
joins "a start after the meeting folders were removed" "$work/app/velnor"
if [ "$(id -u)" = 0 ]; then
    # A start where /proc cannot be reached (a container, a sandbox): a mount
    # namespace of its own with an empty /proc.
    # A sanitizer reads its options from /proc/self/environ, and its leak check at
    # the end needs /proc: in a sanitizer build that start gets the one file that
    # carries its options, and no leak check. No /proc/self/fd either way.
    sanitizer=()
    [ -z "${ASAN_OPTIONS:-}" ] || sanitizer=(env "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0")
    joins "a start without /proc" "${sanitizer[@]}" \
        unshare -m sh -c 'mount -t tmpfs none /proc &&
            if [ -n "${ASAN_OPTIONS:-}" ]; then
                mkdir /proc/self && printf "ASAN_OPTIONS=%s\0" "$ASAN_OPTIONS" >/proc/self/environ
            fi && exec "$0"' "$work/app/velnor"
else
    echo "skip  a start without /proc: root only"
fi

# ---- ten starts at once with a live copy leave it alone, and Options.ini as it was ----
wait_for 5 grep -q '^PassWord=' "$work/app/Options.ini"
cp "$work/app/Options.ini" "$work/before-ten.ini"
start_ten ten
for p in "${many[@]}"; do
    ended "$p"
    [ "$code" = 0 ] || echo "      start $p ended with $code"
    check_quiet=$((check_quiet + (code == 0 ? 0 : 1)))
done
extra=()
check "ten starts at once each end with 0 ($check_quiet did not)" test "$check_quiet" = 0
check "one window, one copy ($(windows) windows, $(copies) copies)" test "$(windows)$(copies)" = 11
check "Options.ini byte for byte" cmp -s "$work/app/Options.ini" "$work/before-ten.ini"

# ---- a flood of forged tray announcements costs one look at a time, not one each ----
cpu_time() { awk '{print $14 + $15}' "/proc/$client/stat" 2>/dev/null; }
settled() { # the client's CPU time stays put for half a second
    local a
    a=$(cpu_time)
    sleep 0.5
    [ "$a" = "$(cpu_time)" ]
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$client/status"; }
flood() { "$(dirname "$program")/velnor_forge_manager" 100000; }
wait_for 5 settled
quiet=$(rss_kb)
flood
check "100000 forged MANAGER messages are sent" test $? = 0
wait_for 30 settled
flooded=$(rss_kb)
if [ -n "${ASAN_OPTIONS:-}" ]; then
    # The sanitizer's allocator keeps what is freed in quarantine: no size to hold.
    echo "skip  the resident size after the flood: a sanitizer build"
else
    check "  the client's resident size stays within 1 MB ($quiet kB before, $flooded kB after)" \
        test $((flooded - quiet)) -lt 1024
fi
check "  one icon still ($(icons))" one_icon
# A start right after another flood: the copy answers while it is still coming in.
xdotool windowminimize "$wid"
wait_for 5 unmapped "$wid"
flood
begun=$(date +%s%N)
"$work/app/velnor" >"$work/after-flood.log" 2>&1 &
after_flood=$!
wait_for 20 viewable "$wid"
took=$((($(date +%s%N) - begun) / 1000000))
check "  a start's restore right after them takes less than a second ($took ms)" test "$took" -lt 1000
ended "$after_flood"
check "  and that start ends with 0 (got $code)" test "$code" = 0

# ---- a start on another display says where the copy runs ----
other_display=$((${DISPLAY#:} + 40))
Xvfb ":$other_display" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
other_xvfb=$!
at_end 'kill "$other_xvfb" 2>/dev/null'
if wait_for 5 xdpyinfo -display ":$other_display"; then
    DISPLAY=":$other_display" "$work/app/velnor" >"$work/display.log" 2>&1 &
    elsewhere=$!
    extra=("$elsewhere")
    check "a start on :$other_display shows a box there" \
        wait_for 10 bash -c "DISPLAY=:$other_display xdotool search --onlyvisible --name '^Velnor Client [0-9.]+\$' >/dev/null 2>&1"
    check "saying where the copy runs" grep -q "already running on display $DISPLAY\.\$" "$work/display.log"
    DISPLAY=":$other_display" import -window root "$shots/copies-4-elsewhere.png" 2>/dev/null
    kill -TERM "$elsewhere"
    ended "$elsewhere"
    extra=()
    check "and ends with 1 (got $code)" test "$code" = 1
    # The display the user names with Qt's own option counts, not $DISPLAY.
    "$work/app/velnor" -display ":$other_display" >"$work/display-option.log" 2>&1 &
    elsewhere=$!
    extra=("$elsewhere")
    check "a start with -display :$other_display shows a box there" \
        wait_for 10 bash -c "DISPLAY=:$other_display xdotool search --onlyvisible --name '^Velnor Client [0-9.]+\$' >/dev/null 2>&1"
    check "saying where the copy runs" grep -q "already running on display $DISPLAY\.\$" "$work/display-option.log"
    kill -TERM "$elsewhere"
    ended "$elsewhere"
    extra=()
    check "and ends with 1 (got $code)" test "$code" = 1
    # What ten starts that show their box take on this machine when nothing holds
    # them (ten on the other display at once, each saying where the copy runs; a start
    # that hands over opens no display, so it is no measure of a box): the frozen
    # copy's bound comes on top of it.
    other_boxes() { [ "$(DISPLAY=":$other_display" xdotool search --onlyvisible --name '^Velnor Client [0-9.]+$' 2>/dev/null | wc -l)" = 10 ]; }
    begun=$(date +%s%N)
    DISPLAY=":$other_display" start_ten boxes
    wait_for 20 other_boxes
    ten_took=$((($(date +%s%N) - begun) / 1000000))
    for p in "${many[@]}"; do kill -TERM "$p" 2>/dev/null; done
    for p in "${many[@]}"; do ended "$p"; done
    extra=()
else
    check "a second display comes up" false
fi
check "one window on this display ($(windows))" test "$(windows)" = 1

# ---- a frozen copy is said, within the bound, and SIGTERM ends a waiting start ----
kill -STOP "$client"
at_end 'kill -CONT "$client" 2>/dev/null'
boxes() { xdotool search --onlyvisible --name '^Velnor Client [0-9.]+$' 2>/dev/null | wc -l; }
begun=$(date +%s%N)
start_ten frozen
ten_boxes() { [ "$(boxes)" = 10 ]; }
wait_for 10 ten_boxes
check "ten starts while the copy is frozen each show the box within the bound ($(boxes) boxes)" ten_boxes
took=$((($(date +%s%N) - begun) / 1000000))
check "  within the 5 s bound and what ten starts that show a box take anyway ($ten_took ms; took $took ms)" \
    test "$took" -lt $((5000 + ten_took + 1000))
said=$(cat "$work"/frozen-*.log | grep -c 'already running and does not answer\.$')
check "each says so on standard error ($said)" test "$said" = 10
shot copies-5-frozen
for p in "${many[@]}"; do kill -TERM "$p" 2>/dev/null; done
closed=0
for p in "${many[@]}"; do ended "$p"; [ "$code" = 1 ] && closed=$((closed + 1)); done
extra=()
check "SIGTERM closes each box, and each start ends with 1 ($closed did)" test "$closed" = 10
"$work/app/velnor" >"$work/waiting.log" 2>&1 &
waiting=$!
extra=("$waiting")
# Long enough for a start that should go on waiting to have ended otherwise.
sleep 1
kill -0 "$waiting" 2>/dev/null
check "a start waits for the frozen copy" test $? = 0
begun=$(date +%s%N)
kill -TERM "$waiting"
ended "$waiting"
took=$((($(date +%s%N) - begun) / 1000000))
extra=()
check "SIGTERM ends the waiting start with 0 (got $code)" test "$code" = 0
check "  within a second (took $took ms)" test "$took" -lt 1000
kill -CONT "$client"
check "the copy goes on once it is no longer frozen: one window" wait_for 5 one_copy
check "Options.ini byte for byte" cmp -s "$work/app/Options.ini" "$work/before-ten.ini"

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

# ---- a later start while the copy waits in a box that ends it: its last box (the
# ---- entry cannot be written at File > Exit), or the box of a window that could not
# ---- be built (nor at the start); the box comes forward, and once it is answered
# ---- the later start runs as the copy ----
error_box() { xdotool search --onlyvisible --name '^Velnor Client [0-9.]+$' 2>/dev/null | head -1; }
has_error_box() { [ -n "$(error_box)" ]; }
blocked=$XDG_CONFIG_HOME/autostart/Velnor.desktop
for box in last build; do
    rm -rf "$blocked"
    if [ "$box" = last ]; then
        printf '[VELNOR]\r\nUser Name=%s\r\nAutoRun=1\r\n' "$box" >"$work/app/Options.ini"
        start_client "$box-box.log"
        wait_for 10 have_requests $((before + 1))
        first_copy=$client
        # A folder where the entry goes: the save at the end cannot write it.
        rm -f "$blocked"
        mkdir -p "$blocked"
        xdotool windowactivate --sync "$wid" 2>/dev/null
        wait_for 5 focused
        xdotool key alt+F4
    else
        mkdir -p "$blocked"
        printf '[VELNOR]\r\nUser Name=%s\r\nAutoRun=1\r\n' "$box" >"$work/app/Options.ini"
        "$work/app/velnor" >"$work/$box-box.log" 2>&1 &
        first_copy=$!
    fi
    client=$first_copy
    check "the $box box: it opens" wait_for 10 has_error_box
    the_box=$(error_box)
    xdotool windowminimize "$the_box"
    "$work/app/velnor" >"$work/during-$box-box.log" 2>&1 &
    later=$!
    extra=("$later")
    check "the $box box: a later start brings it forward" wait_for 10 box_forward "$the_box"
    check "the $box box: the later start waits for the copy's end" kill -0 "$later"
    rmdir "$blocked"
    xdotool windowactivate --sync "$the_box" 2>/dev/null
    xdotool key Return
    ended "$first_copy"
    check "the $box box answered: the copy ends with 0 (got $code)" test "$code" = 0
    client=$later
    check "the $box box answered: the later start runs as the copy, with its window" \
        wait_for 10 bash -c "[ \"\$(xdotool search --onlyvisible --name '^Velnor Client\$' 2>/dev/null | wc -l)\" = 1 ]"
    check "the $box box answered: one copy ($(copies))" test "$(copies)" = 1
    kill -TERM "$later"
    ended "$later"
    extra=()
    client=""
    check "the $box box answered: the later copy ends with 0 (got $code)" test "$code" = 0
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
