#!/usr/bin/env bash
# The tray on the panels and buses that users meet: exactly one icon whatever starts
# first, the window never hidden where nothing brings it back, Start Minimized never
# left as a normal window, and an end within a second whatever the bus does. Its
# sections run on desktops of their own, so that each ctest entry takes some of them
# (tests/CMakeLists.txt):
#   lxqt xfce trayer watchers drops lateitem flaps ground latewm orders rereads buses
#   frozentray systembus
# (drops and lateitem run ten starts, or those a part names: "drops:1-5")
#   tray_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR SECTION...
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4
shift 4
sections=("$@")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

begin_test "$program"
mkdir -p "$shots" "$XDG_CONFIG_HOME/lxqt" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
at_end unload_machine

options() { printf '[VELNOR]\r\nUser Name=tray\r\nMinimize=%s\r\n' "$1" >"$work/app/Options.ini"; }
stop_helpers() {
    local p
    for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${helpers[@]}"; do wait "$p" 2>/dev/null; done
    helpers=()
}
at_end stop_helpers
start_demo_service
# The fake watcher needs the bus's Python bindings; its rows are skipped, and said,
# where they are missing.
fake_watchers_run() {
    /usr/bin/python3 -c 'import gi' 2>/dev/null && return 0
    echo "skip  fake watcher rows: python3-gi is not installed"
    return 1
}
with_watcher() { # with_watcher MODE: the fake watcher of the row, once it owns its name
    helper watcher.log /usr/bin/python3 "$here/fake_watcher.py" "$1"
    wait_for 5 grep -q ready "$work/watcher.log"
}



# ---- LXQt's panel in its default plugin set: the StatusNotifierItem host and the
# ---- XEmbed tray side by side, before the client and after it ----
section_lxqt() {
    if command -v lxqt-panel >/dev/null; then
        lxqt_config "statusnotifier, tray"
        start_desktop notray
        helper panel.log lxqt-panel
        wait_for 10 watcher_up
        wait_for 10 tray_owned
        options 1
        start_client lxqt-before.log
        check "LXQt before the client: the first request comes" wait_for 10 have_requests $((before + 1))
        check "LXQt before the client: Start Minimized hides to the tray" wait_for 5 in_tray "$wid" sni
        check "LXQt before the client: one icon ($(icons))" stays_one_icon
        check "LXQt before the client: the icon is our item" test "$(sni_icons)" = 1
        item_picture() { /usr/bin/python3 "$here/item_pixmap.py" "$(item_service)" "$here/../../app/icons" >"$work/item-pixmap.log" 2>&1; }
        check "LXQt before the client: the item's picture is the program's, in the protocol's byte order" item_picture
        sed 's/^/      /' "$work/item-pixmap.log"
        shot tray-1-lxqt-before
        activate_item
        check "LXQt before the client: activation restores" wait_for 5 on_screen "$wid"
        xdotool windowminimize "$wid"
        check "LXQt before the client: minimise hides again, to the tray" wait_for 5 in_tray "$wid" sni
        # Past the double-click interval, so that it is no second half of the last pair.
        sleep 1
        activate_item_once
        check "LXQt before the client: one activation (the user's click) restores" wait_for 5 on_screen "$wid"
        ends_quickly "LXQt before the client"
        stop_helpers

        options 0
        start_client lxqt-after.log
        check "LXQt after the client: the first request comes" wait_for 10 have_requests $((before + 1))
        # The panel a second after the client's first request, as a late panel comes.
        sleep 1
        helper panel.log lxqt-panel
        check "LXQt after the client: its watcher comes up" wait_for 10 watcher_up
        check "LXQt after the client: one icon shows" wait_for 10 one_icon
        check "LXQt after the client: and stays one ($(icons))" stays_one_icon
        shot tray-2-lxqt-after
        xdotool windowminimize "$wid"
        check "LXQt after the client: minimise hides to the tray" wait_for 5 in_tray "$wid" sni
        activate_item
        check "LXQt after the client: activation restores" wait_for 5 on_screen "$wid"
        # The panel goes while the window is in the tray: the window comes back.
        xdotool windowminimize "$wid"
        wait_for 5 in_tray "$wid" sni
        stop_helpers
        check "LXQt gone while hidden: the window is reachable again" wait_for 10 listed "$wid"
        ends_quickly "LXQt after the client"
        stop_desktop
    else
        echo "skip  LXQt rows: lxqt-panel is not installed"
    fi
}

# ---- Xfce's panel with its systray plugin (both kinds of tray), after the client ----
section_xfce() {
    xfconfd=/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
    if command -v xfce4-panel >/dev/null && command -v openbox >/dev/null && [ -x "$xfconfd" ]; then
        xfce_panel_config
        start_desktop nowm
        helper openbox.log openbox
        wait_for 10 wm_is_up
        helper xfconfd.log "$xfconfd"
        options 0
        start_client xfce.log
        check "Xfce after the client: the first request comes" wait_for 10 have_requests $((before + 1))
        helper xfce-panel.log xfce4-panel
        check "Xfce after the client: its watcher comes up" wait_for 15 watcher_up
        check "Xfce after the client: one icon shows" wait_for 10 one_icon
        check "Xfce after the client: and stays one ($(icons))" stays_one_icon
        shot tray-3-xfce
        xdotool windowminimize "$wid"
        check "Xfce after the client: minimise hides to the tray" wait_for 5 in_tray "$wid" sni
        activate_item
        check "Xfce after the client: activation restores" wait_for 5 on_screen "$wid"
        ends_quickly "Xfce after the client"
        stop_helpers
        stop_desktop

        # Xfce's login order: xfwm4 first, the client with Start Minimized, the panel 5 s
        # later. Minimised on the taskbar, then in the tray behind one icon, and back as
        # a normal window on every activation.
        if command -v xfwm4 >/dev/null; then
            start_desktop nowm
            helper xfconfd.log "$xfconfd"
            helper xfwm4.log xfwm4 --compositor=off
            wait_for 10 wm_is_up
            for n in 1 2 3; do
                options 1
                start_client "xfce-late-$n.log"
                check "Xfce panel late $n: the first request comes" wait_for 10 have_requests $((before + 1))
                check "Xfce panel late $n: minimised until the panel comes" wait_for 5 minimised "$wid"
                # The panel 5 s late, as the row says.
                sleep 5
                xfce4-panel >"$work/xfce-late-panel-$n.log" 2>&1 &
                late_panel=$!
                check "Xfce panel late $n: in the tray" wait_for 15 in_tray "$wid" sni
                check "Xfce panel late $n: one icon" wait_for 10 one_icon
                activate_item
                check "Xfce panel late $n: the icon brings it back" wait_for 5 on_screen "$wid"
                # Long enough for a window manager that maps it iconic after all to show.
                sleep 1
                check "Xfce panel late $n: as a normal window" on_screen "$wid"
                [ "$n" = 1 ] && shot tray-3b-xfce-late
                ends_quickly "Xfce panel late $n"
                kill "$late_panel" 2>/dev/null
                wait "$late_panel" 2>/dev/null
                wait_for 5 watcher_gone
            done
            stop_helpers
            stop_desktop
        else
            echo "skip  Xfce late panel rows: xfwm4 is not installed"
        fi
    else
        echo "skip  Xfce rows: xfce4-panel, openbox or xfconfd is not installed"
    fi
}

# ---- an XEmbed tray alone (trayer under openbox) ----
section_trayer() {
    if command -v trayer >/dev/null && command -v openbox >/dev/null; then
        start_desktop nowm
        helper openbox.log openbox
        wait_for 10 wm_is_up
        helper trayer.log trayer --edge bottom --widthtype request
        wait_for 10 tray_owned
        options 1
        start_client trayer.log
        check "trayer: the first request comes" wait_for 10 have_requests $((before + 1))
        check "trayer: Start Minimized hides to the tray" wait_for 5 in_tray "$wid" xembed
        check "trayer: one icon ($(icons))" stays_one_icon
        check "trayer: the icon is our XEmbed one" test "$(xembed_icons)" = 1
        shot tray-4-trayer
        double_click_xembed
        check "trayer: a double click restores" wait_for 5 on_screen "$wid"
        ends_quickly "trayer"
        stop_helpers
        stop_desktop
    else
        echo "skip  trayer rows: trayer or openbox is not installed"
    fi
}

# ---- watchers left behind (IceWM's XEmbed tray beside them), one row each:
# ---- the fake watcher's mode, the row's name, what the watcher's log says once it
# ---- was asked ("-": nothing to wait for), where Start Minimized ends (the
# ---- taskbar, the XEmbed tray, our item), how long past the watcher's 3 s bound a
# ---- hide or a second icon that should not come is given to come, and the
# ---- screenshot ("-": none) ----
#   silent  never answers: may yet take the item, so no icon and the taskbar
#   nohost  has no host: the XEmbed icon, and our item offered to nobody
#   stall   host-less, answers once and then stalls on every call (a hung panel):
#           the XEmbed icon asks nobody on the bus, so neither the window nor the
#           end waits for it
#   late    one answer 3.1 s late, past the bound: late, not gone
watcher_rows=(
    "silent|a silent watcher|-|taskbar|4|tray-5-silent-watcher"
    "nohost|a watcher without a host|-|xembed|0|-"
    "stall|a stalled watcher|stalling|xembed|3|tray-5c-stalled-watcher"
    "late|a late watcher|answering late|sni|0|tray-5b-late-watcher"
)
section_watchers() {
    fake_watchers_run || return
    start_desktop tray
    local row mode name said ends wait picture started
    for row in "${watcher_rows[@]}"; do
        IFS='|' read -r mode name said ends wait picture <<<"$row"
        with_watcher "$mode"
        options 1
        started=$(date +%s)
        start_client "watcher-$mode.log"
        [ "$said" = - ] ||
            check "$name: it was asked (\"$said\")" wait_for 10 grep -q "$said" "$work/watcher.log"
        check "$name: the first request comes at once" wait_for 10 have_requests $((before + 1))
        check "$name: it took under 10 s ($(($(date +%s) - started)) s)" test $(($(date +%s) - started)) -lt 10
        case $ends in
        taskbar)
            check "$name: Start Minimized stays on the taskbar" wait_for 5 minimised "$wid"
            check "$name: its taskbar entry stays" listed "$wid"
            sleep "$wait"
            check "$name: still reachable after the wait" listed "$wid"
            check "$name: no icon that nothing shows ($(icons))" test "$(icons)" = 0
            ;;
        xembed)
            check "$name: Start Minimized hides to the XEmbed tray" wait_for 5 in_tray "$wid" xembed
            sleep "$wait"
            check "$name: one icon, the XEmbed one ($(xembed_icons))" test "$(xembed_icons)" = 1
            # A stalled watcher is not asked again by the test either.
            [ "$mode" = stall ] ||
                check "$name: our item is not offered to it" test -z "$(watcher_items)"
            double_click_xembed
            check "$name: a double click restores" wait_for 5 on_screen "$wid"
            check "$name: the window answers" wait_for 5 bash -c "xdotool windowactivate --sync $wid >/dev/null 2>&1; xwininfo -id $wid | grep -q IsViewable"
            ;;
        sni)
            check "$name: one icon in the end ($(icons))" wait_for 15 one_icon
            check "$name: and it stays one ($(icons))" stays_one_icon
            check "$name: the icon is our item" test "$(sni_icons)" = 1
            check "$name: Start Minimized ends in the tray, behind our item" wait_for 10 in_tray "$wid" sni
            ;;
        esac
        [ "$picture" = - ] || shot "$picture"
        ends_quickly "$name"
        stop_helpers
    done
    stop_desktop
}

# GNOME's AppIndicator extension enabled late drops the double that it made of
# our item, 14 ms after taking it, while we hold its name: offered again, so our
# item is the one icon, on a busy machine too.
section_drops() {
    fake_watchers_run || return
    start_desktop tray
    load_machine
    for start in $(seq "$first_start" "$last_start"); do
        row="a watcher that drops our item (start $start, loaded)"
        with_watcher drops
        options 1
        start_client "drops-$start.log"
        check "$row: it dropped it" wait_for 15 grep -q '^dropped' "$work/watcher.log"
        check "$row: one icon in the end ($(icons))" wait_for 15 one_icon
        check "$row: our item, offered again ($(sni_icons))" wait_for 10 test "$(sni_icons)" = 1
        check "$row: and it stays one ($(icons))" stays_one_icon
        check "$row: Start Minimized ends in the tray" wait_for 10 in_tray "$wid" sni
        activate_item_once
        check "$row: activation brings the window back" wait_for 5 on_screen "$wid"
        ends_quickly "$row"
        stop_helpers
    done
    unload_machine
    stop_desktop
}

# A watcher that answers every registration of our item 3.5 s late, IceWM's
# XEmbed tray beside it: the second late answer counts as a no, and the XEmbed
# icon is the one icon.
section_lateitem() {
    fake_watchers_run || return
    start_desktop tray
    load_machine
    for start in $(seq "$first_start" "$last_start"); do
        row="a watcher that takes our item late (start $start, loaded)"
        with_watcher lateitem
        options 1
        start_client "lateitem-$start.log"
        check "$row: the first request comes" wait_for 15 have_requests $((before + 1))
        check "$row: one icon in the end, the XEmbed one ($(xembed_icons) XEmbed, $(sni_icons) items)" \
            wait_for 25 one_icon xembed
        check "$row: and it stays one ($(icons))" stays_one_icon
        check "$row: Start Minimized ends in the tray" wait_for 10 in_tray "$wid" xembed
        shot "tray-5d-late-item-$start"
        double_click_xembed
        check "$row: a double click brings the window back" wait_for 5 on_screen "$wid"
        ends_quickly "$row"
        stop_helpers
    done
    unload_machine
    stop_desktop
}

# A panel that crashes and is restarted every second, dropping every item it
# takes, IceWM's XEmbed tray beside it: once two such watchers in a row have
# failed our item, the XEmbed icon stays. A sampler counts the icons with the X
# server held still, the watcher's list and the tray's windows at one moment:
# never two, and once it has settled, never none.
section_flaps() {
    fake_watchers_run || return
    start_desktop tray
    load_machine
    for start in 1 2 3; do
        row="a panel restarting every second (start $start, loaded)"
        with_watcher flaps
        options 1
        start_client "flaps-$start.log"
        check "$row: the first request comes" wait_for 15 have_requests $((before + 1))
        "$(dirname "$program")/velnor_tray_sampler" "$client" 40 100 >"$work/flaps-early-$start.txt"
        "$(dirname "$program")/velnor_tray_sampler" "$client" 60 100 >"$work/flaps-late-$start.txt"
        both=$(cat "$work/flaps-early-$start.txt" "$work/flaps-late-$start.txt" |
            awk -F'[= ]' '$2 + $4 > 1' | wc -l)
        none=$(awk -F'[= ]' '$2 + $4 == 0' "$work/flaps-late-$start.txt" | wc -l)
        check "$row: the watcher restarted" grep -q '^restarted 3' "$work/watcher.log"
        check "$row: never two icons in 100 samples ($both)" test "$both" = 0
        check "$row: once settled, never none in 60 samples ($none)" test "$none" = 0
        check "$row: Start Minimized ends in the tray" wait_for 10 in_tray "$wid"
        ends_quickly "$row"
        stop_helpers
    done
    unload_machine
    stop_desktop
}

# ---- our XEmbed icon on the tray's own ground, in trays without an alpha visual:
# ---- IceWM's, trayer's tinted one, and a plain tray with slots of 22, 48 and 64
# ---- pixels, also at twice the scale ----
section_ground() {
    one_xembed_icon() { [ "$(xembed_icons)" = 1 ]; }
    icon_row() { # icon_row NAME [SLOT]: the client on screen, its icon in the tray (a SLOT px square)
        local name=$1 slot=${2:-} icon
        options 0
        start_client "ground.log"
        check "$name: one icon, the XEmbed one" wait_for 10 one_xembed_icon
        icon=$(xembed_windows | head -1)
        grounded() { icon_on_ground "$1" >/dev/null; }
        wait_for 5 grounded "$icon"
        check "$name: the tray's ground around the picture" icon_on_ground "$icon"
        [ -n "$slot" ] && check "$name: the icon takes the whole slot" \
            bash -c "xwininfo -id '$icon' | grep -q 'Width: $slot\$' && xwininfo -id '$icon' | grep -q 'Height: $slot\$'"
        shot "tray-9-ground-$(tr -c 'a-z0-9\n' '-' <<<"$name")"
        ends_quickly "$name"
    }
    start_desktop tray
    icon_row "IceWM's tray"
    stop_desktop
    if command -v trayer >/dev/null; then
        start_desktop notray
        helper trayer.log trayer --edge bottom --widthtype pixel --width 120 --tint 0x3060c0 --transparent true --alpha 0
        wait_for 10 tray_owned
        icon_row "trayer, tinted"
        stop_helpers
        stop_desktop
    fi
    plain_tray=$(dirname "$program")/velnor_plain_tray
    for size in 22 48 64; do
        start_desktop notray
        helper plain-tray.log "$plain_tray" "$size" 0x3060c0
        wait_for 5 grep -q ready "$work/plain-tray.log"
        icon_row "a plain tray, ${size} px slots" "$size"
        stop_helpers
        stop_desktop
    done
    start_desktop notray
    helper plain-tray.log "$plain_tray" 48 0x3060c0
    wait_for 5 grep -q ready "$work/plain-tray.log"
    QT_SCALE_FACTOR=2 icon_row "a plain tray, 48 px slots, twice the scale" 48
    stop_helpers
    stop_desktop
}

# ---- a window manager that starts after the client (a login race) ----
section_latewm() {
    for late in tray notray; do
        start_desktop nowm
        options 1
        start_client late-wm.log
        check "window manager late ($late): the first request comes" wait_for 10 have_requests $((before + 1))
        # The window manager 2 s after the client's first request, a login's race.
        sleep 2
        start_window_manager "$late"
        if [ "$late" = tray ]; then
            check "window manager late, with its tray: the window ends in the tray" wait_for 10 in_tray "$wid"
        else
            check "window manager late, no tray: the window ends minimised" wait_for 10 minimised "$wid"
        fi
        # Long enough for a map as a normal window that should not come to show.
        sleep 1
        check "window manager late ($late): not shown normally" bash -c "! [ \"\$(xwininfo -id $wid 2>/dev/null | awk '/Map State/ {print \$3}')\" = IsViewable ] || xprop -id $wid WM_STATE | grep -q Iconic"
        shot "tray-6-late-wm-$late"
        ends_quickly "window manager late ($late)"
        stop_desktop
    done
}

# ---- orders that a busy login brought about now and then, set on purpose ----
section_orders() {
    # The panel's watcher stopped at the very moment the client offers its item, and
    # continued past the bound: its answer comes late, and a late answer is still an
    # answer. The window waits on the taskbar, then goes to the tray behind our item.
    if command -v lxqt-panel >/dev/null; then
        lxqt_config "statusnotifier"
        start_desktop notray
        helper panel.log lxqt-panel
        local panel=${helpers[-1]}
        wait_for 10 watcher_up
        kill -STOP "$panel"
        options 1
        start_client stopped-host.log
        check "a host stopped at the offer: the first request comes" wait_for 10 have_requests $((before + 1))
        check "a host stopped at the offer: on the taskbar meanwhile" wait_for 10 minimised "$wid"
        # Past the bound on the watcher's answer (3 s): the answer that follows is late.
        sleep 4
        kill -CONT "$panel"
        check "a host continued past the bound: the window goes to the tray" wait_for 10 in_tray "$wid"
        check "a host continued past the bound: one icon, our item ($(icons))" wait_for 10 one_icon
        activate_item_once
        check "a host continued past the bound: the item brings the window back" wait_for 5 on_screen "$wid"
        ends_quickly "a host continued past the bound"
        stop_helpers
        stop_desktop
    fi
    # The window manager stopped while the window goes into an XEmbed tray and the
    # tray goes at once: the hide and the minimise that brings the window back to the
    # taskbar reach the window manager together once it runs again, and it maps the
    # window as it had it. The minimise is sent again: the window ends on the taskbar,
    # never left on screen as a normal window.
    start_desktop notray
    options 1
    start_client wm-withdrawing.log
    check "a window manager withdrawing: the first request comes" wait_for 10 have_requests $((before + 1))
    check "a window manager withdrawing: minimised while there is no tray" wait_for 10 minimised "$wid"
    kill -STOP "$DESKTOP_WM_PID"
    helper plain-tray.log "$(dirname "$program")/velnor_plain_tray" 22 0x3060c0
    local tray=${helpers[-1]}
    check "a window manager withdrawing: the tray takes the icon" wait_for 10 grep -q '^docked' "$work/plain-tray.log"
    check "a window manager withdrawing: the icon is in the tray" wait_for 10 one_icon
    # The client hides its window the moment its icon is in; half a second is that
    # moment many times over, and the window manager, stopped, hears of none of it.
    sleep 0.5
    kill "$tray"
    wait "$tray" 2>/dev/null
    # The client has heard that its tray went and has asked for the taskbar (a map,
    # held by the stopped window manager): its icon is out of sight, and the client
    # has gone back to rest.
    no_icon_shown() { [ "$(xembed_icons)" = 0 ]; }
    check "a window manager withdrawing: the icon goes with its tray" wait_for 10 no_icon_shown
    client_cpu() { awk '{print $14 + $15}' "/proc/$client/stat" 2>/dev/null; }
    at_rest() { local a; a=$(client_cpu); sleep 0.3; [ "$a" = "$(client_cpu)" ]; }
    wait_for 10 at_rest
    kill -CONT "$DESKTOP_WM_PID"
    check "a window manager withdrawing: the window ends on the taskbar" wait_for 10 minimised "$wid"
    # Long enough for a window manager's late map, or our minimise sent again, to show.
    sleep 1
    check "a window manager withdrawing: and stays there" minimised "$wid"
    check "a window manager withdrawing: reachable in the taskbar" listed "$wid"
    ends_quickly "a window manager withdrawing"
    stop_helpers
    stop_desktop
}

# GNOME's AppIndicator extension at a busy login now and then drops an item a
# second after it took it, while it still reads it, and may do so to the client's
# next offers too. A watcher that does that three times: the client offers its
# item again each time, the icon settles on its fourth, and that one brings the
# window back.
section_rereads() {
    fake_watchers_run || return
    start_desktop tray
    local row="a watcher that drops our item a second after taking it, three times"
    with_watcher rereads
    options 1
    start_client rereads.log
    check "$row: the icon settles ($(shown_icons | tr '\n' ' '))" settles_on_one_icon
    check "$row: it dropped three ($(grep -c '^dropped' "$work/watcher.log"))" \
        test "$(grep -c '^dropped' "$work/watcher.log")" = 3
    check "$row: on our fourth item ($(shown_icons | tr '\n' ' '))" \
        test "$(shown_icons)" = "org.kde.StatusNotifierItem-$client-4"
    check "$row: Start Minimized ends in the tray" wait_for 10 in_tray "$wid" sni
    activate_item_once
    check "$row: the item brings the window back" wait_for 5 on_screen "$wid"
    ends_quickly "$row"
    stop_helpers
    stop_desktop
}

# ---- a session bus that stops answering, and one call that floods the item ----
section_buses() {
    if command -v lxqt-panel >/dev/null; then
        lxqt_config "statusnotifier"
        start_desktop notray
        helper panel.log lxqt-panel
        wait_for 10 watcher_up
        options 0
        start_client flood.log
        check "a flood: the item is shown" wait_for 10 one_icon
        # 64 MiB in one call from another bus client.
        /usr/bin/python3 - "$(item_service)" >"$work/flood-sender.log" 2>&1 <<'PY' &
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
try:
    bus.call_sync(sys.argv[1].split("/")[0], "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll",
                  GLib.Variant("(is)", (0, "x" * (64 * 1024 * 1024))), None, Gio.DBusCallFlags.NONE, 5000, None)
except GLib.Error as e:
    print(e)
PY
        # The end asked for while the flood is under way.
        sleep 3
        ends_quickly "a flooded item"

        start_client hung.log
        check "a hung bus: the item is shown" wait_for 10 one_icon
        kill -STOP "$DESKTOP_BUS_PID"
        # The end asked for once the bus has hung for a moment.
        sleep 0.5
        ends_quickly "a hung bus"
        kill -CONT "$DESKTOP_BUS_PID"
        stop_helpers
        stop_desktop
    fi
}

# ---- an XEmbed tray that owns its selection but hangs (a stopped trayer): no icon
# ---- is embedded, so Start Minimized stays on the taskbar ----
section_frozentray() {
    if command -v trayer >/dev/null; then
        start_desktop notray
        helper trayer.log trayer --edge bottom --widthtype request
        wait_for 10 tray_owned
        kill -STOP "${helpers[-1]}"
        options 1
        start_client frozen-tray.log
        check "a frozen XEmbed tray: the first request comes" wait_for 10 have_requests $((before + 1))
        check "a frozen XEmbed tray: Start Minimized stays on the taskbar" wait_for 5 minimised "$wid"
        # Long enough for a hide that should not come (no tray has taken the icon) to show.
        sleep 3
        check "a frozen XEmbed tray: the window is still reachable" listed "$wid"
        check "a frozen XEmbed tray: no icon shown ($(icons))" test "$(icons)" = 0
        shot tray-8-frozen-xembed
        # Any client can send our icon a ReparentNotify as if the tray had taken it in:
        # no tray's word, so minimise still leaves the window on the taskbar.
        icon=$(xembed_windows | head -1)
        check "a forged ReparentNotify: our icon waits to be taken in" test -n "$icon"
        tray_window=$(xdotool search --class trayer 2>/dev/null | head -1)
        check "a forged ReparentNotify: it was sent" "$(dirname "$program")/velnor_forge_reparent" "$icon" "${tray_window:-$icon}"
        # Long enough for an icon that should not count to show.
        sleep 1
        check "a forged ReparentNotify: no icon counts ($(icons))" test "$(icons)" = 0
        xdotool windowactivate "$wid" 2>/dev/null
        check "a forged ReparentNotify: the window comes back from the taskbar" wait_for 5 on_screen "$wid"
        xdotool windowminimize "$wid"
        check "a forged ReparentNotify: minimise leaves it on the taskbar" wait_for 5 minimised "$wid"
        # Long enough for a hide that should not come to show.
        sleep 1
        check "a forged ReparentNotify: still reachable" listed "$wid"
        ends_quickly "a frozen XEmbed tray"
        kill -CONT "${helpers[-1]}"
        stop_helpers
        stop_desktop
    fi
}

# ---- a system bus that takes the connection and never answers: the window, the
# ---- first update, the tray and the end all go on as if it were not there ----
section_systembus() {
    if command -v lxqt-panel >/dev/null; then
        helper silent-bus.log /usr/bin/python3 "$here/silent_socket.py" "$work/silent_system_bus"
        wait_for 5 grep -q ready "$work/silent-bus.log"
        lxqt_config "statusnotifier"
        start_desktop notray
        helper panel.log lxqt-panel
        wait_for 10 watcher_up
        options 1
        started=$(date +%s%N)
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/silent_system_bus" start_client silent-system-bus.log
        check "a silent system bus: the window comes up" test -n "$wid"
        check "a silent system bus: the first request comes at once" wait_for 3 have_requests $((before + 1))
        check "a silent system bus: it took under 3 s ($(( ($(date +%s%N) - started) / 1000000 )) ms)" \
            test $(( ($(date +%s%N) - started) / 1000000 )) -lt 3000
        check "a silent system bus: Start Minimized hides to the tray" wait_for 5 in_tray "$wid"
        check "a silent system bus: one icon ($(icons))" stays_one_icon
        activate_item
        check "a silent system bus: activation restores" wait_for 5 on_screen "$wid"
        shot tray-7-silent-system-bus
        ends_quickly "a silent system bus"
        stop_helpers
        stop_desktop
    fi
}

# A section may take a part of its starts: "drops:1-5".
for s in "${sections[@]}"; do
    echo "---- section $s"
    first_start=1 last_start=10
    if [[ $s == *:* ]]; then
        first_start=${s#*:} last_start=${s#*:}
        first_start=${first_start%-*} last_start=${last_start#*-}
    fi
    "section_${s%%:*}"
done

summary
