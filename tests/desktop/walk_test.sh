#!/usr/bin/env bash
# A user's steps in random order, as a day at the desktop brings them: minimise,
# a click and a double click on the icon, a later start from the menu, About opened
# and closed (and the window minimised while it is open), File > Update, Start
# Minimized ticked and unticked, a switch to another workspace and back, the window
# manager restarted. After every step the desktop must be where a small model says:
# the window on screen (with its open box, not minimised), or in the tray behind one
# icon. The walk prints its seed; VELNOR_WALK_SEED replays it, VELNOR_WALK_STEPS
# makes it longer. The suite walks each window manager in two parts of 50 steps,
# each a ctest entry of its own.
#   walk_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR WM [PART]
#   (WM: icewm, openbox, xfwm4, kwin with LXQt's panel, marco with MATE's panel,
#   mutter as GNOME Shell on X11)
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4 wm=$5 part=${6:-1}
tools=$(dirname "$program")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

steps=${VELNOR_WALK_STEPS:-50}
seed=${VELNOR_WALK_SEED:-$(( $(date +%s%N) % 32768 ))}
echo "walk on $wm, part $part: $steps steps, seed $seed (VELNOR_WALK_SEED=$seed replays it)"

begin_test "$program"
mkdir -p "$shots" "$XDG_CONFIG_HOME/lxqt" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
at_end 'for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done'
# A window manager started in the place of the running one, waited for until the
# old one has gone and the new one has announced itself.
replace_wm() { # replace_wm COMMAND...
    local old=$wm_pid
    wm_starts=$((${wm_starts:-0} + 1))
    helper "wm-$wm_starts.log" "$@"
    wm_pid=${helpers[-1]}
    replaced() { ! kill -0 "$old" 2>/dev/null && wm_is_up; }
    wait_for 15 replaced
}
xfconfd=/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
# Before the window manager: the server's atom 256 is none of the window manager's.
# Qt 6.4 weighs _NET_WM_STATE_HIDDEN only where the window manager supports the atom
# of that number (a slip for that one's), and where it does not, it takes every
# Iconic WM_STATE for a minimise: a window kept on another workspace too. Which atom
# the number falls to depends on who came first; here it falls the same way each time.
pad_atoms() {
    local said rc
    said=$("$tools/velnor_pad_atoms" 256)
    rc=$?
    check "atom 256 is one of the test's own (the last: $said)" test "$rc" = 0
}

# The walk's window manager started on the bare desktop (after pad_atoms), waited
# for until it has announced itself; and LXQt's panel for a tray of its watcher and
# host, waited for until the watcher is up.
first_wm() { # first_wm LOG COMMAND...
    start_desktop nowm
    pad_atoms
    helper "$@"
    wm_pid=${helpers[-1]}
    wait_for 15 wm_is_up
}
lxqt_tray() {
    lxqt_config statusnotifier
    helper panel.log lxqt-panel
    wait_for 15 watcher_up
    tray=sni
}

# The window manager of the walk with a tray, and how it starts again.
case $wm in
icewm)
    command -v icewm >/dev/null || { echo "skip  IceWM is not installed"; exit 0; }
    start_desktop tray
    wm_pid=$DESKTOP_WM_PID
    tray=xembed
    restart_wm() { stop_window_manager; start_window_manager tray; wm_pid=$DESKTOP_WM_PID; }
    ;;
openbox)
    command -v openbox >/dev/null && command -v lxqt-panel >/dev/null ||
        { echo "skip  Openbox or LXQt's panel is not installed"; exit 0; }
    first_wm openbox.log openbox
    lxqt_tray
    restart_wm() { replace_wm openbox --replace; }
    ;;
xfwm4)
    command -v xfwm4 >/dev/null && command -v xfce4-panel >/dev/null && [ -x "$xfconfd" ] ||
        { echo "skip  xfwm4, Xfce's panel or xfconfd is not installed"; exit 0; }
    xfce_panel_config
    start_desktop nowm
    pad_atoms
    helper xfconfd.log "$xfconfd"
    helper xfwm4.log xfwm4 --compositor=off
    wm_pid=${helpers[-1]}
    wait_for 15 wm_is_up
    helper panel.log xfce4-panel
    wait_for 15 watcher_up
    tray=sni
    restart_wm() { replace_wm xfwm4 --replace --compositor=off; }
    ;;
kwin)
    command -v kwin_x11 >/dev/null && command -v lxqt-panel >/dev/null ||
        { echo "skip  KWin or LXQt's panel is not installed"; exit 0; }
    # Plasma's window manager on X11, with two virtual desktops and without its
    # compositor (no GPU here), and LXQt's panel for the tray (its watcher and host).
    printf '[Desktops]\nNumber=2\nRows=1\n' >"$XDG_CONFIG_HOME/kwinrc"
    export KWIN_COMPOSE=N
    first_wm kwin.log kwin_x11 --replace
    lxqt_tray
    restart_wm() { replace_wm kwin_x11 --replace; }
    ;;
marco)
    applet=/usr/lib/mate-panel/notification-area-applet
    command -v marco >/dev/null && command -v mate-panel >/dev/null && [ -x "$applet" ] ||
        { echo "skip  marco or MATE's panel is not installed"; exit 0; }
    # The panel's layout and marco's settings from their schemas' defaults.
    export GSETTINGS_BACKEND=memory XDG_CURRENT_DESKTOP=MATE
    first_wm marco.log marco --no-composite
    # The applet by hand: the test's bus starts nothing on demand.
    helper applet.log "$applet"
    helper panel.log mate-panel
    wait_for 15 watcher_up
    tray=sni
    restart_wm() { replace_wm marco --replace --no-composite; }
    # A MATE user switches workspaces by marco's keys (or the pager, which sends the
    # time of its click): marco takes the message of a client that sends no time
    # (xdotool's) as the move of a window, and a focused modal box goes there with
    # its window.
    to_workspace() { if [ "$1" = 1 ]; then xdotool key ctrl+alt+Right; else xdotool key ctrl+alt+Left; fi; }
    ;;
mutter)
    extension=ubuntu-appindicators@ubuntu.com
    command -v gnome-shell >/dev/null && [ -d "/usr/share/gnome-shell/extensions/$extension" ] ||
        { echo "skip  GNOME Shell or its AppIndicator extension is not installed"; exit 0; }
    # GNOME Shell on X11 (Mutter) with its AppIndicator extension, whose settings
    # live in a home of the test's own; it asks the system bus for the login
    # manager: a bus of the test's own, where nobody answers for it.
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
    export GSETTINGS_BACKEND=keyfile
    mkdir -p "$HOME" "$work/system-bus"
    start_desktop nowm
    pad_atoms
    system_bus_pid=$(dbus-daemon --session --address="unix:path=$work/system-bus/socket" --fork --print-pid=1)
    at_end '[ -n "${system_bus_pid:-}" ] && kill "$system_bus_pid" 2>/dev/null'
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system-bus/socket
    gsettings set org.gnome.shell disable-user-extensions false
    gsettings set org.gnome.shell enabled-extensions "['$extension']"
    helper gnome-shell.log gnome-shell --x11 --replace
    wm_pid=${helpers[-1]}
    shell_up() { wm_is_up && watcher_up; }
    wait_for 30 shell_up
    # GNOME Shell opens its overview as it starts, where the keys go to its search:
    # the user leaves it with Escape once its opening has run.
    leave_overview() { sleep 2; xdotool key Escape; }
    leave_overview
    # The extension shows both kinds of icon: a busy shell that comes again answers
    # the item's questions late, and the XEmbed icon is the one until it does.
    tray=any
    # The shell that comes again brings its extension's watcher and its overview again.
    restart_wm() { replace_wm gnome-shell --x11 --replace; wait_for 20 watcher_up; leave_overview; }
    ;;
*)
    echo "usage: $0 PROGRAM SERVICE PORT SCREENSHOT_DIR icewm|openbox|xfwm4|kwin|marco|mutter" >&2
    exit 2
    ;;
esac
# The kind of icon to click: the tray's one, or where the host shows both kinds
# ("any"), the one shown now. one_icon and in_tray take "" for either.
icon_kind() {
    if [ "$tray" != any ]; then echo "$tray"; elif [ "$(sni_icons)" -ge 1 ]; then echo sni; else echo xembed; fi
}
kind_of_tray() { [ "$tray" = any ] || echo "$tray"; }
# How the user goes to workspace 0 or 1, where the window manager has no way of its own.
declare -F to_workspace >/dev/null || to_workspace() { xdotool set_desktop "$1"; }
start_demo_service

# ---- the fixed rows first: a minimise right after a restore asked while the window
# ---- is on screen hides it, every time ----
printf '[VELNOR]\r\nUser Name=walk\r\nMinimize=0\r\n' >"$work/app/Options.ini"
start_client walk.log
check "the window appears" test -n "$wid"
check "the first request comes" wait_for 10 have_requests $((before + 1))
check "one icon, $tray" wait_for 15 one_icon "$(kind_of_tray)"
# Bounded above the program's own bounds (5 s for the copy's answer, 30 s for a copy
# that is ending): a start that waits in a box for nobody is ended, and said.
later_start() { timeout 45 "$work/app/velnor" >>"$work/later.log" 2>&1; }
# A click that comes within the double click's interval (500 ms) of the last one
# would pair with it (a host that reports a double click as two activations): the
# rest of that interval is waited out, the fixed rows' clicks counted too.
last_click=0
apart_from_the_last_click() {
    local left=$(( (last_click + 600000000 - $(date +%s%N)) / 1000000 ))
    [ "$left" -gt 0 ] && sleep "$(printf '0.%03d' "$left")"
    last_click=$(date +%s%N)
}
icon_click() {
    apart_from_the_last_click
    if [ "$(icon_kind)" = sni ]; then activate_item_once; else double_click_xembed; fi
}
for restore in later_start icon_click; do
    check "$wm, before $restore while on screen: the window is on screen" wait_for 5 on_screen "$wid"
    $restore
    check "$wm, $restore while on screen: the window stays" wait_for 5 on_screen "$wid"
    xdotool windowminimize "$wid"
    check "$wm, $restore while on screen, then minimise: in the tray" wait_for 5 in_tray "$wid" "$(kind_of_tray)"
    # Long enough for a restore that should not come (the bounce) to show.
    sleep 1
    check "$wm, $restore while on screen, then minimise: still in the tray" in_tray "$wid" "$(kind_of_tray)"
    icon_click
done
check "the icon brings it back" wait_for 5 on_screen "$wid"

# ---- the keys stay with an open box when the window under it hears that it is
# ---- active after the box did (xfwm4 tells it so when the window's own activation
# ---- reaches it late, as after a restore from the tray at a busy login) ----
box_gone() { [ -z "$(xdotool search --name '^Information$' 2>/dev/null)" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
box_active() { active_is "$(about_box)"; }
open_menu h
xdotool key a
check "$wm, About opens" wait_for 10 has_about
check "$wm, About is active" wait_for 5 box_active
check "$wm, the window is told it is active" "$tools/velnor_forge_activation" "$wid"
# Long enough for the client to have taken the message.
sleep 0.5
xdotool key Escape
check "$wm, the window told it is active under its box: Escape closes the box" wait_for 5 box_gone

# Kept out of sight on its own workspace by the window manager, which is no minimise:
# still on the taskbar, not hidden, its workspace not the one shown.
only_elsewhere() {
    elsewhere "$1" && [ "$(xdotool get_desktop_for_window "$1" 2>/dev/null)" != "$(xdotool get_desktop)" ]
}
# ---- a switch to another workspace and back leaves the window on screen: the
# ---- window manager keeps it out of sight there, which is no minimise ----
to_workspace 1
check "$wm, another workspace: the window is only on its own, out of sight" wait_for 10 only_elsewhere "$wid"
# Long enough for a hide to the tray, which should not come, to show.
sleep 1
to_workspace 0
check "$wm, back on its workspace: the window is on screen" wait_for 10 on_screen "$wid"

# ---- a later start from the tray while the window manager is still on its way
# ---- through two quick switches of workspace: the window comes where the user is ----
# The window manager stopped, the root says the workspace it passes through, and says
# the user's own again before the window manager goes on: the window it maps anew
# goes to the workspace it has, whatever the root said in between.
xdotool windowminimize "$wid"
check "$wm, minimised: in the tray" wait_for 10 in_tray "$wid" "$(kind_of_tray)"
kill -STOP "$wm_pid"
xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP 1
later_start
xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP 0
kill -CONT "$wm_pid"
check "$wm, a later start meanwhile: the window is on screen" wait_for 10 on_screen "$wid"
check "$wm, and on the user's workspace ($(xdotool get_desktop_for_window "$wid" 2>/dev/null))" \
    test "$(xdotool get_desktop_for_window "$wid" 2>/dev/null)" = 0

# ---- the walk ----
where=screen  # the window: "screen", or "tray"
about=""      # the About box's window, where one is open
minimized=0   # Start Minimized in Options.ini
failed_at=""
# xfwm4 (4.18) started again while the window is in the tray and the About box
# minimised with it takes the box over as a minimised window of a window it does
# not manage; when the window comes back, it brings both back and, now and then,
# activates neither (the focus is nobody's; a pager's activation is taken). Both
# are on screen and one click gives the focus. That outcome, and only it, holds
# there until the box has once had the focus again or closes: box_restarted is set
# by such a restart.
box_restarted=0
nobody_focused() { [ -z "$(xdotool getactivewindow 2>/dev/null)" ]; }
focused_on_ours() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null)
    [ "$active" = "$wid" ] || { [ -n "$about" ] && [ "$active" = "$about" ]; }
}
box_on_screen() { viewable "$about" && [ "$(wm_state "$about")" = Normal ] && ! net_hidden "$about"; }
# A check of the model: the first step where one fails ends the walk.
holds() { # holds STEP DESCRIPTION COMMAND...
    local before=$failures
    check "${@:2}"
    [ "$failures" = "$before" ] || failed_at=${failed_at:-$1}
}
# What the model says, held against the desktop; the step that broke it is named.
verify() { # verify STEP WHAT [restored]: "restored" where the step brought the window
    local name="step $1 ($2), seed $seed"
    if [ "$where" = screen ]; then
        holds "$1" "$name: the window is on screen" wait_for 10 on_screen "$wid"
        if [ -n "$about" ]; then
            holds "$1" "$name: About is on screen with it, not minimised" wait_for 10 box_on_screen
        else
            holds "$1" "$name: no box left open" wait_for 5 box_gone
        fi
        if [ "${3:-}" = restored ]; then
            if [ "$wm" = xfwm4 ] && [ -n "$about" ] && [ "$box_restarted" = 1 ] &&
                ! wait_for 10 focused_on_ours && nobody_focused; then
                echo "note  $name: xfwm4, having taken over the minimised box, gives nobody the focus"
            else
                box_restarted=0
                holds "$1" "$name: the window or its box has the focus" wait_for 10 focused_on_ours
            fi
        fi
    else
        holds "$1" "$name: the window is in the tray" wait_for 10 in_tray "$wid" "$(kind_of_tray)"
        if [ -n "$about" ]; then
            holds "$1" "$name: About went with it, off the screen and the taskbar" wait_for 10 gone_from_sight "$about"
        fi
    fi
    holds "$1" "$name: one icon, $tray ($(icons))" wait_for 10 one_icon "$(kind_of_tray)"
}
# The controls' places from the window's size: the layout is the design's 263 x 190
# below the menu bar, scaled.
control_at() { # control_at X Y: clicks the design point X,Y of the window's client area
    local w h scale menu
    eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
    scale=$(awk -v w="$w" 'BEGIN {printf "%.4f", w / 263}')
    menu=$(awk -v h="$h" -v s="$scale" 'BEGIN {printf "%d", h - 190 * s}')
    xdotool mousemove --window "$wid" "$(awk -v x="$1" -v s="$scale" 'BEGIN {printf "%d", x * s}')" \
        "$(awk -v y="$2" -v s="$scale" -v m="$menu" 'BEGIN {printf "%d", m + y * s}')" click 1
}
requests_now() { requests; }

RANDOM=$seed
walk_began=$(date +%s%N)
for step in $(seq 1 "$steps"); do
    [ -n "$failed_at" ] && break
    kill -0 "$client" 2>/dev/null || { holds "$step" "step $step, seed $seed: the client runs" false; break; }
    # The steps a user can take where the window is now.
    if [ "$where" = screen ] && [ -n "$about" ]; then
        choices=(minimise icon_click icon_double later_start about_close workspace wm_restart)
        # marco moves a window to the workspace where an activation finds the user, and
        # a focused modal box takes its window along: the box's own activation, late
        # on a busy machine, can come after the switch, and both go to the workspace
        # the user went to, which the model does not follow.
        [ "$wm" = marco ] && choices=(minimise icon_click icon_double later_start about_close wm_restart)
    elif [ "$where" = screen ]; then
        choices=(minimise icon_click icon_double later_start about_open update start_minimized workspace wm_restart)
    else
        choices=(icon_click icon_double later_start workspace wm_restart)
    fi
    action=${choices[RANDOM % ${#choices[@]}]}
    restored=""
    echo "      step $step at $(( ($(date +%s%N) - walk_began) / 1000000 )) ms: $action (window $where${about:+, About open})"
    case $action in
    minimise)
        xdotool windowminimize "$wid"
        where=tray
        ;;
    icon_click)
        # A host's activation restores at once; a single click on an XEmbed icon does
        # nothing. Past the double click's interval, so that it pairs with nothing.
        apart_from_the_last_click
        if [ "$(icon_kind)" = sni ]; then
            activate_item_once
            where=screen restored=restored
        else
            xdotool mousemove --window "$(xembed_windows | head -1)" 5 5 click 1
        fi
        ;;
    icon_double)
        apart_from_the_last_click
        if [ "$(icon_kind)" = sni ]; then activate_item; else double_click_xembed; fi
        where=screen restored=restored
        ;;
    later_start)
        later_start
        code=$?
        holds "$step" "step $step (later start), seed $seed: the start ends with 0 (got $code)" test "$code" = 0
        [ "$code" = 0 ] || sed 's/^/      later start: /' "$work/later.log" | tail -n 3
        where=screen restored=restored
        ;;
    about_open)
        open_menu h
        xdotool key a
        wait_for 10 has_about
        about=$(about_box)
        holds "$step" "step $step (About), seed $seed: About opens" test -n "$about"
        ;;
    about_close)
        xdotool windowactivate --sync "$about" 2>/dev/null
        wait_for 5 active_is "$about"
        xdotool key Escape
        holds "$step" "step $step (About closed), seed $seed: the box goes" wait_for 10 box_gone
        about="" box_restarted=0
        ;;
    update)
        before_update=$(requests_now)
        # Alt+F opens File with Update active.
        open_menu f
        xdotool key Return
        holds "$step" "step $step (File > Update), seed $seed: a request goes" wait_for 10 have_requests $((before_update + 1))
        ;;
    start_minimized)
        xdotool windowactivate --sync "$wid" 2>/dev/null
        wait_for 5 focused
        control_at 12 64
        minimized=$((1 - minimized))
        holds "$step" "step $step (Start Minimized), seed $seed: Options.ini says Minimize=$minimized" \
            wait_for 10 grep -q $'^Minimize='"$minimized"$'\r$' "$work/app/Options.ini"
        ;;
    workspace)
        to_workspace 1
        if [ "$where" = screen ]; then
            holds "$step" "step $step (workspace 2), seed $seed: the window stays on workspace 1" \
                wait_for 10 only_elsewhere "$wid"
        fi
        to_workspace 0
        ;;
    wm_restart)
        [ -n "$about" ] && [ "$where" = tray ] && box_restarted=1
        restart_wm
        # The window manager that came again has taken the windows it found anew.
        [ "$where" = screen ] && wait_for 10 listed "$wid"
        ;;
    esac
    # A window manager that ended on its own (KWin, now and then, a moment after it
    # replaced another) leaves nobody to manage the window: started again, as a user
    # would, and said; more than twice in a walk is no chance.
    if ! kill -0 "$wm_pid" 2>/dev/null; then
        wm_ended=$((${wm_ended:-0} + 1))
        echo "note  step $step, seed $seed: $wm ended on its own (its output: its log in the work folder); started again"
        holds "$step" "step $step, seed $seed: $wm ended on its own at most twice ($wm_ended)" test "$wm_ended" -le 2
        restart_wm
        [ "$where" = screen ] && wait_for 10 listed "$wid"
    fi
    verify "$step" "$action" "$restored"
done
[ -z "$failed_at" ] && shot "walk-$wm-end"
[ -n "$failed_at" ] && shot "walk-$wm-failed"
check "the walk on $wm: $steps steps, seed $seed, held the model${failed_at:+ until step $failed_at}" test -z "$failed_at"
ends_quickly "after the walk"

summary
