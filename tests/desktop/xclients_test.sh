#!/usr/bin/env bash
# What another X client can do to the program, and what it cannot make it do: any
# client may configure our XEmbed icon's window to the largest size an X window can
# have, which costs the program no more than a tray's slot; a client that grabs the
# server, and a server that is stopped, hold the event loop, and SIGTERM still ends
# the program with 0 within its bound, with the options that it had saved; a change
# typed just before the display is stopped, grabbed or killed is saved too; and
# another client deleting the window's WM_STATE over and over steers nothing.
#   xclients_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
tools=$(dirname "$program")
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

begin_test "$program"
mkdir -p "$shots" "$work/other"
cp "$program" "$work/other/velnor"
extra=()
at_end 'for p in "${extra[@]}"; do kill -9 "$p" 2>/dev/null; done'

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$client/status" 2>/dev/null; }
cpu_time() { awk '{print $14 + $15}' "/proc/$client/stat" 2>/dev/null; }
# The client has stopped working through what came: its CPU time stays put for a
# half second (the half second is the quiet that the verdict needs).
settled() {
    local a
    a=$(cpu_time)
    sleep 0.5
    [ "$a" = "$(cpu_time)" ]
}
ended() { # ended PID SECONDS: waits for PID to end; its code, or 124, in $code
    local i
    code=124
    for i in $(seq 1 $(($2 * 20))); do
        if ! kill -0 "$1" 2>/dev/null; then wait "$1"; code=$?; return; fi
        sleep 0.05
    done
}
icon_window() { shown_xembed | head -1; }
# Its own SIGTERM handler is in place (bit 15 of SigCgt): from then on the signal is
# the program's to serve.
handles_term() {
    local mask
    mask=$(awk '$1 == "SigCgt:" {print $2}' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && [ $(((16#$mask >> 14) & 1)) = 1 ]
}
size_of() { xwininfo -id "$1" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# A tray that takes what it is asked and redirects nothing of its icons (the plainest
# one), so that another client's configure reaches the icon's window.
start_desktop notray
start_demo_service
"$tools/velnor_plain_tray" 22 0x3060c0 >"$work/plain-tray.log" 2>&1 &
plain_tray=$!
at_end 'kill "$plain_tray" 2>/dev/null'
wait_for 5 grep -q ready "$work/plain-tray.log"

# ---- the icon configured to the largest sizes an X window can have ----
printf '[VELNOR]\r\nUser Name=xclients\r\n' >"$work/app/Options.ini"
start_client client.log
check "the window appears" test -n "$wid"
icon_shown() { [ -n "$(icon_window)" ]; }
check "the icon is in the tray" wait_for 10 icon_shown
icon=$(icon_window)
wait_for 10 settled
quiet=$(rss_kb)
for size in 32767 65535; do
    "$tools/velnor_forge_configure" "$icon" "$size" "$size"
    check "${size}x$size: another client configures the icon's window" test $? = 0
    check "${size}x$size: the server holds that size ($(size_of "$icon"))" test "$(size_of "$icon")" = "${size}x$size"
    wait_for 30 settled
    check "${size}x$size: the client keeps under 200 MB ($quiet kB before, $(rss_kb) kB after)" \
        test "$(rss_kb)" -lt 204800
    check "${size}x$size: one icon still ($(icons))" one_icon
    shot "xclients-${size}"
done
ends_quickly "the icon at 65535x65535"
kill "$plain_tray" 2>/dev/null
stop_desktop
start_desktop tray

# ---- another client writes and deletes the shown window's WM_STATE every 20 ms
# ---- for 5 s, which the server tells the program as it would the window
# ---- manager's own: the window manager still lists the window, so none of it
# ---- steers the window ----
printf '[VELNOR]\r\nUser Name=flood\r\n' >"$work/app/Options.ini"
start_client flood.log
check "flood: the window is on screen" wait_for 10 on_screen "$wid"
xev -id "$wid" -event structure >"$work/flood-events.log" 2>&1 &
extra=($!)
sleep 0.5
deletions=$("$tools/velnor_flood_wm_state" "$wid" 243 20)
sleep 1
kill "${extra[0]}" 2>/dev/null
extra=()
reshows=$(grep -c '^MapNotify' "$work/flood-events.log")
check "flood: another client deleted WM_STATE 243 times (${deletions:-0})" test "${deletions:-0}" = 243
check "flood: at most 3 re-shows ($reshows)" test "$reshows" -le 3
check "flood: the window is on screen after it" wait_for 5 on_screen "$wid"
check "flood: still one window of the program on the taskbar" listed "$wid"

# ---- another client writes Iconic into the shown window's WM_STATE, without the
# ---- window manager's _NET_WM_STATE_HIDDEN (the order a busy window manager
# ---- gives a switch of workspace, too): no minimise, so no hide to the tray ----
iconic_writes=$("$tools/velnor_flood_wm_state" "$wid" 20 50 iconic)
check "Iconic: another client wrote WM_STATE Iconic 20 times (${iconic_writes:-0})" test "${iconic_writes:-0}" = 20
# Long enough for a hide to the tray, which should not come, to show.
sleep 1
check "Iconic: the window is on screen, not in the tray" wait_for 5 on_screen "$wid"
check "Iconic: still on the taskbar" listed "$wid"
ends_quickly "after the flood"

# ---- a client grabs the server: SIGTERM still ends the copy, with its options ----
printf '[VELNOR]\r\nUser Name=grab\r\n' >"$work/app/Options.ini"
start_client grabbed.log
wait_for 10 have_requests $((before + 1))
xdotool windowactivate --sync "$wid" 2>/dev/null
check "the window has the focus" wait_for 5 focused
xdotool key End
xdotool type --delay 30 -- "-saved"
check "the change is on disk within a second" wait_for 5 grep -q $'^User Name=grab-saved\r$' "$work/app/Options.ini"
"$tools/velnor_grab_server" 15 >"$work/grab.log" 2>&1 &
grabber=$!
extra=("$grabber")
check "another client holds the server" wait_for 5 grep -q grabbed "$work/grab.log"
# A start during the grab too, of another folder: it cannot reach the display.
"$work/other/velnor" >"$work/other-grabbed.log" 2>&1 &
other=$!
extra+=("$other")
check "a start during the grab has its handler in place" wait_for 10 handles_term "$other"
began=$(date +%s%N)
kill -TERM "$client" "$other"
ended "$client" 5
took=$((($(date +%s%N) - began) / 1000000))
check "during the grab, SIGTERM ends the copy with 0 (got $code)" test "$code" = 0
check "  within its bound of 2 s and a second more (took $took ms)" test "$took" -lt 3000
client=""
ended "$other" 5
check "during the grab, SIGTERM ends the start with 0 (got $code)" test "$code" = 0
check "the options are as they were saved" grep -q $'^User Name=grab-saved\r$' "$work/app/Options.ini"
kill "$grabber" 2>/dev/null
wait "$grabber" 2>/dev/null
extra=()
check "the server answers again" wait_for 20 xdpyinfo

# ---- a start on a stopped X server ----
stopped=$((${DISPLAY#:} + 40))
Xvfb ":$stopped" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
stopped_xvfb=$!
at_end 'kill -CONT "$stopped_xvfb" 2>/dev/null; kill "$stopped_xvfb" 2>/dev/null'
if wait_for 5 xdpyinfo -display ":$stopped"; then
    kill -STOP "$stopped_xvfb"
    DISPLAY=":$stopped" "$work/other/velnor" >"$work/stopped.log" 2>&1 &
    frozen=$!
    extra=("$frozen")
    check "a start on the stopped server has its handler in place" wait_for 10 handles_term "$frozen"
    began=$(date +%s%N)
    kill -TERM "$frozen"
    ended "$frozen" 5
    took=$((($(date +%s%N) - began) / 1000000))
    check "SIGTERM ends it with 0 (got $code)" test "$code" = 0
    check "  within its bound of 2 s and a second more (took $took ms)" test "$took" -lt 3000
    extra=()
    kill -CONT "$stopped_xvfb"
else
    check "a second display comes up" false
fi

# ---- the last change, typed just before the display freezes or dies ----
# The name is typed, and within the save's countdown of a second the display is
# stopped, grabbed by another client or killed; SIGTERM then (where the program
# lives on). The change is on disk afterwards: the waiting save comes before
# anything that can wait on the display. An attempt counts only where the countdown
# had not saved the change before the display froze (a loaded machine may let it);
# three attempts are made for that order.
late_change() { # late_change MODE DISPLAY_NUMBER: stopped, grabbed or killed
    local mode=$1 number=$2 attempt xvfb late grabber took began
    for attempt in 1 2 3; do
        Xvfb ":$number" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb=$!
        extra=("$xvfb")
        if ! wait_for 5 xdpyinfo -display ":$number"; then
            check "$mode: a display of its own comes up" false
            return
        fi
        # A tray, so that the icon is docked: its teardown at the end waits on the server.
        DISPLAY=":$number" "$tools/velnor_plain_tray" 22 0x3060c0 >"$work/late-tray.log" 2>&1 &
        extra+=("$!")
        wait_for 5 grep -q ready "$work/late-tray.log"
        printf '[VELNOR]\r\nUser Name=%s\r\n' "$mode" >"$work/other/Options.ini"
        DISPLAY=":$number" "$work/other/velnor" >"$work/late-$mode-$attempt.log" 2>&1 &
        late=$!
        extra+=("$late")
        wid=""
        found_late() { wid=$(DISPLAY=":$number" xdotool search --onlyvisible --name '^Velnor Client$' 2>/dev/null | head -1); [ -n "$wid" ]; }
        check "$mode: the window comes" wait_for 10 found_late
        late_icon() { DISPLAY=":$number" xwininfo -root -tree 2>/dev/null | grep -q '"velnor": ("velnor" "velnor")  22x22'; }
        check "$mode: its icon is docked in the tray" wait_for 10 late_icon
        # The start's own save first, so that only the typed change waits.
        wait_for 5 grep -q 'AutoRun=' "$work/other/Options.ini"
        DISPLAY=":$number" xdotool windowfocus --sync "$wid" key End type --delay 20 -- "-late"
        # The keys reach the program well within this; a countdown of a second runs.
        sleep 0.2
        case $mode in
        stopped) kill -STOP "$xvfb" ;;
        grabbed)
            DISPLAY=":$number" "$tools/velnor_grab_server" 30 >"$work/late-grab.log" 2>&1 &
            grabber=$!
            extra+=("$grabber")
            wait_for 5 grep -q grabbed "$work/late-grab.log"
            ;;
        killed) kill -KILL "$xvfb" ;;
        esac
        if grep -q $'^User Name='"$mode"$'-late\r$' "$work/other/Options.ini"; then
            # Saved by the countdown already: this attempt cannot show the promise.
            kill -CONT "$xvfb" 2>/dev/null
            for p in "${extra[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
            extra=()
            continue
        fi
        began=$(date +%s%N)
        [ "$mode" != killed ] && kill -TERM "$late"
        ended "$late" 5
        took=$((($(date +%s%N) - began) / 1000000))
        if [ "$mode" = killed ]; then
            check "$mode: the program ends once its display is gone (got $code, $took ms)" test "$code" != 124
        else
            check "$mode: SIGTERM ends it with 0 (got $code)" test "$code" = 0
            check "$mode:   within its bound of 2 s and a second more (took $took ms)" test "$took" -lt 3000
        fi
        check "$mode: the name typed 0.2 s before is in Options.ini ($(grep -a 'User Name' "$work/other/Options.ini" | tr -d '\r'))" \
            grep -q $'^User Name='"$mode"$'-late\r$' "$work/other/Options.ini"
        kill -CONT "$xvfb" 2>/dev/null
        for p in "${extra[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
        extra=()
        return
    done
    check "$mode: in three attempts the countdown was still running when the display froze" false
}
late_change stopped $((${DISPLAY#:} + 41))
late_change grabbed $((${DISPLAY#:} + 42))
late_change killed $((${DISPLAY#:} + 43))

summary
