#!/usr/bin/env bash
# GNOME Shell on X11, the desktop of most users, with its AppIndicator extension
# (Ubuntu ships it enabled), which brings a StatusNotifierItem watcher, its host and
# an XEmbed tray: the extension enabled before the client, enabled 5 s after it (a
# login where it loads after the autostart entries), and not there at all; each with
# a plain start and with Start Minimized, on a busy machine. With the extension,
# every start: the first request, one icon, the window in the tray and back on the
# icon's activation, SIGTERM within a second. Without it there is no tray: the
# window stays minimised where the overview finds it, never hidden.
# Each group of rows is a ctest entry of its own, with a GNOME Shell of its own:
# "first-plain" and "first-minimized" (the extension before the client, a plain
# start and Start Minimized), "late-plain" and "late-minimized" (it 5 s after the
# client), each of them ten starts or those FROM-TO names; "none" (no extension).
#   gnome_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR ROWS [FROM-TO]
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4 rows=$5 starts=${6:-1-10}
first_start=${starts%-*} last_start=${starts#*-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

extension=ubuntu-appindicators@ubuntu.com
if ! command -v gnome-shell >/dev/null || [ ! -d "/usr/share/gnome-shell/extensions/$extension" ]; then
    echo "skip  GNOME rows: gnome-shell or its AppIndicator extension is not installed"
    echo "0 passed, 0 failed"
    exit 0
fi

begin_test "$program"
mkdir -p "$shots" "$work/system-bus"
# A home of the test's own, whose settings live in a key file that GNOME Shell
# watches, so that the extension can be switched while it runs.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export GSETTINGS_BACKEND=keyfile
mkdir -p "$HOME"
at_end '[ -n "${system_bus_pid:-}" ] && kill "$system_bus_pid" 2>/dev/null'
at_end '[ -n "${shell_pid:-}" ] && kill "$shell_pid" 2>/dev/null'
at_end unload_machine

start_demo_service
start_desktop nowm
# GNOME Shell asks the system bus for the login manager: a bus of the test's own,
# where nobody answers for it.
system_bus_pid=$(dbus-daemon --session --address="unix:path=$work/system-bus/socket" --fork --print-pid=1)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system-bus/socket
gsettings set org.gnome.shell disable-user-extensions false
extension_on() { gsettings set org.gnome.shell enabled-extensions "['$extension']"; }
extension_off() { gsettings set org.gnome.shell enabled-extensions "[]"; }
extension_on
gnome-shell --x11 --replace >"$work/gnome-shell.log" 2>&1 &
shell_pid=$!
# The window manager that a failed check's description names.
wm_pid=$shell_pid
shell_up() { wm_is_up && watcher_up; }
if ! wait_for 30 shell_up; then
    echo "FAIL  GNOME Shell with its extension did not come up"
    tail -n 20 "$work/gnome-shell.log"
    exit 1
fi
options() { printf '[VELNOR]\r\nUser Name=gnome\r\nMinimize=%s\r\n' "$1" >"$work/app/Options.ini"; }

start_row() { # start_row NAME MINIMIZE LATE: one start, with the extension late or not
    local name=$1 minimize=$2 late=$3
    options "$minimize"
    start_client "gnome.log"
    check "$name: the window comes up" test -n "$wid"
    check "$name: the first request comes" wait_for 15 have_requests $((before + 1))
    if [ "$late" = 1 ]; then
        # The extension 5 s late, as the row says.
        sleep 5
        extension_on
        wait_for 15 watcher_up
    fi
    [ "$minimize" = 0 ] && wait_for 10 one_icon && xdotool windowminimize "$wid"
    check "$name: one icon, and the window in the tray ($(icons) icons, $(map_state "$wid"))" \
        wait_for 20 in_tray "$wid"
    check "$name: and it settles on one ($(icons))" settles_on_one_icon
    [ "$start" = 1 ] && shot "gnome-$minimize-$late"
    local by="the item's activation"
    if [ "$(sni_icons)" = 1 ]; then
        activate_item_once
    else
        by="a double click on the XEmbed icon"
        double_click_xembed
    fi
    check "$name: the icon brings the window back ($by)" wait_for 10 on_screen "$wid"
    ends_quickly "$name"
}

case $rows in
first-plain | first-minimized)
    minimize=0 kind="plain start"
    [ "$rows" = first-minimized ] && minimize=1 kind="Start Minimized"
    load_machine
    for start in $(seq "$first_start" "$last_start"); do
        start_row "extension first, $kind ($start, loaded)" "$minimize" 0
    done
    unload_machine
    ;;
late-plain | late-minimized)
    minimize=0 kind="plain start"
    [ "$rows" = late-minimized ] && minimize=1 kind="Start Minimized"
    load_machine
    for start in $(seq "$first_start" "$last_start"); do
        extension_off
        wait_for 15 watcher_gone
        start_row "extension 5 s late, $kind ($start, loaded)" "$minimize" 1
    done
    unload_machine
    ;;
none)
    # ---- no extension: no tray at all, so the window never hides ----
    extension_off
    wait_for 15 watcher_gone
    for minimize in 0 1; do
        name="no extension, Start Minimized"
        [ "$minimize" = 0 ] && name="no extension, plain start"
        options "$minimize"
        start_client gnome.log
        check "$name: the first request comes" wait_for 15 have_requests $((before + 1))
        [ "$minimize" = 0 ] && wait_for 10 listed "$wid" && xdotool windowminimize "$wid"
        check "$name: the window ends minimised, not hidden" wait_for 10 minimised "$wid"
        # Long enough for a hide that should not come to show.
        sleep 2
        check "$name: still listed where the overview finds it" listed "$wid"
        check "$name: no icon ($(icons))" test "$(icons)" = 0
        ends_quickly "$name"
    done
    ;;
esac

summary
