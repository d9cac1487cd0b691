#!/usr/bin/env bash
# MATE: marco, which takes a window's hints at their word, with mate-panel's
# notification area (a watcher, a host and an XEmbed tray in one applet). Start
# Minimized with the panel up first and with the panel 5 s late, each ten times: the
# window ends in the tray behind one icon, and the icon brings it back as a normal
# window every time.
# The panel first and the panel late are ctest entries of their own.
#   mate_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR first|late
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4 order=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

applet=/usr/lib/mate-panel/notification-area-applet
if ! command -v marco >/dev/null || ! command -v mate-panel >/dev/null || [ ! -x "$applet" ]; then
    echo "skip  MATE rows: marco or mate-panel is not installed"
    exit 0
fi

begin_test "$program"
mkdir -p "$shots"
# The panel's layout and marco's settings from their schemas' defaults, every time.
export GSETTINGS_BACKEND=memory XDG_CURRENT_DESKTOP=MATE
panel_pids=()
at_end '[ -n "${marco_pid:-}" ] && kill "$marco_pid" 2>/dev/null'
at_end stop_panel

start_demo_service

options() { printf '[VELNOR]\r\nUser Name=mate\r\nMinimize=%s\r\n' "$1" >"$work/app/Options.ini"; }
# The applet is started by hand: the test's bus starts nothing on demand, where a
# MATE session's bus would start it for the panel.
start_panel() {
    "$applet" >>"$work/applet.log" 2>&1 &
    panel_pids+=($!)
    mate-panel >>"$work/panel.log" 2>&1 &
    panel_pids+=($!)
    wait_for 15 watcher_up
}
stop_panel() {
    local p
    for p in "${panel_pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${panel_pids[@]}"; do wait "$p" 2>/dev/null; done
    panel_pids=()
    wait_for 5 watcher_gone
}
# Shown as a normal window: on screen, as common.sh says it.
shown_normally() { on_screen "$1"; }

start_desktop nowm
marco --no-composite >"$work/marco.log" 2>&1 &
marco_pid=$!
DESKTOP_WM_PID=$marco_pid
wait_for 10 wm_is_up

round() { # round ORDER N: one Start Minimized start, restored by the icon
    local order=$1 n=$2 what
    what="MATE, panel $order, start $n"
    options 1
    [ "$order" = first ] && start_panel
    start_client "mate-$order-$n.log"
    if [ "$order" = late ]; then
        # The first request leaves with no panel at all: the taskbar's way for now.
        wait_for 10 have_requests $((before + 1))
        check "$what: on the taskbar until the panel comes" wait_for 5 minimised "$wid"
        # The panel 5 s late, as the row says.
        sleep 5
        start_panel
    fi
    check "$what: the first request comes" wait_for 10 have_requests $((before + 1))
    check "$what: in the tray" wait_for 15 in_tray "$wid" sni
    check "$what: one icon, our item" wait_for 10 one_icon sni
    check "$what: and no other ($(icons))" test "$(icons)" = 1
    [ "$n" = 1 ] && shot "mate-$order-in-tray"
    activate_item
    check "$what: the icon brings it back as a normal window" wait_for 5 shown_normally "$wid"
    sleep 1
    check "$what: and it stays so" shown_normally "$wid"
    [ "$n" = 1 ] && shot "mate-$order-restored"
    end_client_check "$what"
    stop_panel
}
end_client_check() {
    kill -TERM "$client"
    exit_code_of_client
    check "$1: SIGTERM ends with 0 (got $code)" test "$code" = 0
}

for n in $(seq 1 10); do round "$order" "$n"; done

summary
