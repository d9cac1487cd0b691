#!/usr/bin/env bash
# The program on the desktops users run, each checked for what it allows: the first
# request reaches the demo service without anyone touching the window, Start
# Minimized hides (tray) or minimises (taskbar), the window comes back, the program
# ends with 0. IceWM with its XEmbed tray is the desktop test's own.
#   matrix_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

begin_test "$program"
mkdir -p "$shots"
at_end '[ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null'
at_end '[ -n "${panel:-}" ] && kill "$panel" 2>/dev/null'

start_demo_service

options() { # options MINIMIZE: the stored name, and Start Minimized or not
    printf '[VELNOR]\r\nUser Name=matrix\r\nMinimize=%s\r\n' "$1" >"$work/app/Options.ini"
}
start_client() { # start_client LOG: starts it, and waits for its window where there is one
    before=$(requests)
    "$work/app/velnor" >"$work/$1" 2>&1 &
    client=$!
    wait_for 10 found_window
    if [ -z "$wid" ] && [ -n "${DISPLAY:-}" ]; then
        echo "note: no window on $DISPLAY; its server $(kill -0 "${DESKTOP_XVFB_PID:-0}" 2>/dev/null && echo runs || echo is gone)," \
            "$(xdpyinfo >/dev/null 2>&1 && echo answers || echo does not answer)"
    fi
}
exit_by_menu() { # File > Exit with the mouse and the keyboard
    open_file_menu
    xdotool key Down Down Return
    exit_code_of_client
}

# ---- a bare X display: no window manager, so nobody hands out the focus ----
start_desktop nowm
options 0
start_client nowm.log
if [ -z "$wid" ] && grep -q 'could not connect to display' "$work/nowm.log"; then
    # Seen once in a while right after another test's display went away: the bare
    # server is started afresh, since this row is about the client, not Xvfb.
    echo "note: the client could not reach the new display; starting it once more"
    stop_desktop
    start_desktop nowm
    start_client nowm.log
fi
check "no window manager: the window is shown" viewable "$wid"
check "no window manager: the first request comes without focus" wait_for 3 have_requests $((before + 1))
shot matrix-1-nowm
exit_by_menu
check "no window manager: File > Exit ends with 0 (got $code)" test "$code" = 0
stop_desktop

# ---- IceWM without a tray: Start Minimized goes to the taskbar, never away ----
start_desktop notray
options 1
start_client notray.log
check "no tray: the first request comes" wait_for 10 have_requests $((before + 1))
check "no tray: Start Minimized leaves the window minimised on the taskbar" wait_for 5 minimised "$wid"
check "no tray: its taskbar entry stays" listed "$wid"
shot matrix-2-notray-minimised
xdotool windowactivate "$wid" 2>/dev/null
check "no tray: the taskbar brings it back" wait_for 5 on_screen "$wid"
# A tray that comes later is used from then on.
stop_window_manager
start_window_manager tray
check "a tray host that starts later shows the icon" wait_for 10 has_tray
xdotool windowminimize "$wid"
check "and minimise then hides to it" wait_for 5 in_tray "$wid" xembed
shot matrix-3-late-tray
kill -TERM "$client"
exit_code_of_client
check "no tray: SIGTERM ends with 0 (got $code)" test "$code" = 0
# The desktop's session would give the runtime folder; nothing else may be printed.
# (The sanitizer run keeps Qt's Wayland platform off the GPU buffers, which Qt notes.)
noise() { grep -v -e "XDG_RUNTIME_DIR not set" -e 'client buffer integration' "$work/$1"; }
quiet() { ! noise "$1" | grep -q .; }
check "no tray: a normal start prints no warning$(noise notray.log | head -3 | sed 's/^/ | /')" quiet notray.log
stop_desktop

# ---- the user's own theme: a 14 pt general font and dark colours (the KDE platform
# theme reads both from kdeglobals): the whole window follows, nothing is cut ----
start_desktop tray
mkdir -p "$work/kde-config"
cat >"$work/kde-config/kdeglobals" <<'THEME'
[General]
font=Liberation Sans,14,-1,5,50,0,0,0,0,0
menuFont=Liberation Sans,14,-1,5,50,0,0,0,0,0

[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
THEME
options 0
before=$(requests)
XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$work/kde-config" \
    "$work/app/velnor" >"$work/theme.log" 2>&1 &
client=$!
wait_for 10 found_window
check "a 14 pt theme: the first request comes" wait_for 10 have_requests $((before + 1))
theme_width=$(xwininfo -id "$wid" 2>/dev/null | awk '/Width:/ {print $2}')
# 263 design pixels at a text height of about 22 rather than 13.
check "a 14 pt theme: the window grows with the font (width $theme_width)" test "${theme_width:-0}" -ge 400
shown=$(visible_windows)
xdotool key alt+f
wait_for 5 menu_opened "$shown"
shot matrix-6-theme-14pt-dark-menu
xdotool key Escape
wait_for 5 menu_closed "$shown"
shot matrix-6-theme-14pt-dark
kill -TERM "$client"; exit_code_of_client
check "a 14 pt theme: SIGTERM ends with 0 (got $code)" test "$code" = 0
stop_desktop

# ---- a StatusNotifierItem host (the LXQt panel) on a D-Bus session of its own ----
if command -v lxqt-panel >/dev/null && command -v dbus-daemon >/dev/null; then
    start_desktop notray
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$XDG_CONFIG_HOME/lxqt" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
    printf '[General]\n__userfile__=true\n\n[panel1]\nplugins=statusnotifier\nposition=Bottom\n\n[statusnotifier]\ntype=statusnotifier\n' \
        >"$XDG_CONFIG_HOME/lxqt/panel.conf"
    bus_has() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames 2>/dev/null | grep -q "\"$1"; }
    items() { dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | grep -o '"[^"]*"' | tr -d '"' | head -1; }
    has_item() { [ -n "$(items)" ]; }
    items_count() { dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | grep -c '"'; }

    # The panel starts after the client, as happens at every login.
    options 0
    start_client sni-late.log
    check "late panel: the first request comes" wait_for 10 have_requests $((before + 1))
    lxqt-panel >"$work/panel.log" 2>&1 &
    panel=$!
    wait_for 10 bus_has org.kde.StatusNotifierWatcher
    check "a StatusNotifierItem host that starts later gets the icon" wait_for 10 has_item
    item=$(items)
    late_title=$(dbus-send --session --print-reply --dest="${item%%/*}" /StatusNotifierItem org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierItem string:Title 2>/dev/null | grep -c '"Velnor Client"')
    check "late panel: the item's title reads Velnor Client" test "$late_title" -ge 1
    xdotool windowminimize "$wid"
    check "late panel: minimise hides to it" wait_for 5 in_tray "$wid" sni
    for _ in 1 2; do
        dbus-send --session --type=method_call --dest="${item%%/*}" /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:0 int32:0
        # A double click's two halves, a tenth of a second apart.
        sleep 0.1
    done
    check "late panel: two activations bring it back" wait_for 5 on_screen "$wid"
    kill -TERM "$client"; exit_code_of_client

    options 1
    start_client sni.log
    check "StatusNotifierItem: the first request comes" wait_for 10 have_requests $((before + 1))
    check "StatusNotifierItem: Start Minimized hides to the tray" wait_for 5 in_tray "$wid" sni
    check "StatusNotifierItem: the item is there" wait_for 10 has_item
    item=$(items)
    service_name=${item%%/*} path=/${item#*/}
    [ "$path" = "/$item" ] && path=/StatusNotifierItem
    title=$(dbus-send --session --print-reply --dest="$service_name" "$path" org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierItem string:Title 2>/dev/null | grep -c '"Velnor Client"')
    check "StatusNotifierItem: the item's title reads Velnor Client" test "$title" -ge 1
    check "StatusNotifierItem: one item, not two" test "$(items_count)" = 1
    shot matrix-4-sni-hidden
    for _ in 1 2; do
        dbus-send --session --type=method_call --dest="$service_name" "$path" org.kde.StatusNotifierItem.Activate int32:0 int32:0
        # A double click's two halves, a tenth of a second apart.
        sleep 0.1
    done
    check "StatusNotifierItem: two activations bring the window back" wait_for 5 on_screen "$wid"
    shot matrix-5-sni-restored
    exit_by_menu
    check "StatusNotifierItem: File > Exit ends with 0 (got $code)" test "$code" = 0

    # A screen reader, through AT-SPI, hears every control by its name.
    if [ -x /usr/libexec/at-spi-bus-launcher ] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
        /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
        a11y_bus=$!
        options 0
        # What a screen reader is told unasked: the outcome of each update, while the
        # window has the focus (the first, and one asked for from the keyboard).
        timeout 30 /usr/bin/python3 "$here/announcements.py" velnor 15 >"$work/a11y-spoken.txt" 2>"$work/a11y-listener.log" &
        listener=$!
        wait_for 10 grep -q listening "$work/a11y-spoken.txt"
        before=$(requests)
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/app/velnor" >"$work/a11y.log" 2>&1 &
        client=$!
        wait_for 10 found_window
        wait_for 10 have_requests $((before + 1))
        # File > Update from the mouse (the keyboard's way is the desktop test's).
        open_file_menu
        xdotool key Down Return
        check "with a screen reader, File > Update runs" wait_for 5 have_requests $((before + 2))
        timeout 20 /usr/bin/python3 "$here/accessible_names.py" velnor >"$work/a11y-names.txt" 2>"$work/a11y-reader.log"
        for expected in "text|User Name" "password text|Password" "panel|User Information" \
            "panel|Connection Information" "panel|Status" "check box|Start Minimized" "check box|Load on startup"; do
            check "a screen reader hears '$expected'" grep -qxF "$expected" "$work/a11y-names.txt"
        done
        wait "$listener" 2>/dev/null
        check "a screen reader is told each update's outcome ($(grep -c '^notification|Updated ' "$work/a11y-spoken.txt"))" \
            test "$(grep -c '^notification|Updated ' "$work/a11y-spoken.txt")" -ge 2
        check "and not the passing steps" bash -c "! grep -qE '\\|(Communicating|Connecting...)\$' '$work/a11y-spoken.txt'"
        kill -TERM "$client"; exit_code_of_client
        kill "$a11y_bus" 2>/dev/null
    else
        echo "skip  screen reader rows: at-spi2-core or python3-pyatspi is not installed"
    fi
    kill "$panel" 2>/dev/null; wait "$panel" 2>/dev/null; panel=""
    stop_desktop
else
    echo "skip  StatusNotifierItem rows: lxqt-panel or dbus-daemon is not installed"
fi

# ---- Wayland: weston, headless ----
if command -v weston >/dev/null && [ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ]; then
    export XDG_RUNTIME_DIR="$work/wayland-runtime"
    mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
    weston --backend=headless-backend.so --socket=velnor-test --idle-time=0 >"$work/weston.log" 2>&1 &
    weston_pid=$!
    wait_for 10 test -S "$XDG_RUNTIME_DIR/velnor-test"
    options 1
    before=$(requests)
    (unset DISPLAY; WAYLAND_DISPLAY=velnor-test QT_QPA_PLATFORM=wayland exec "$work/app/velnor") >"$work/wayland.log" 2>&1 &
    client=$!
    check "Wayland only: the first request comes" wait_for 10 have_requests $((before + 1))
    # Long enough for an end that should not come to show.
    sleep 1
    check "Wayland only: it is still running" kill -0 "$client"
    kill -TERM "$client"
    exit_code_of_client
    check "Wayland only: SIGTERM ends with 0 (got $code)" test "$code" = 0
check "Wayland only: a normal start prints no warning$(noise wayland.log | head -3 | sed 's/^/ | /')" quiet wayland.log

    # An X display that is named but gone (a stale DISPLAY) leaves it on Wayland.
    dead=":$((${DESKTOP_FIRST_DISPLAY:-90} + 55))"
    before=$(requests)
    DISPLAY=$dead WAYLAND_DISPLAY=velnor-test "$work/app/velnor" >"$work/dead-x.log" 2>&1 &
    client=$!
    check "a dead X display beside Wayland: the first request comes" wait_for 10 have_requests $((before + 1))
    check "a dead X display beside Wayland: it is still running" kill -0 "$client"
    kill -TERM "$client"; exit_code_of_client
    check "a dead X display beside Wayland: SIGTERM ends with 0 (got $code)" test "$code" = 0

    # With XWayland's display beside it, the program takes X11, where minimising and
    # placing work; a platform that the user chose still wins.
    start_desktop tray
    options 0
    before=$(requests)
    WAYLAND_DISPLAY=velnor-test "$work/app/velnor" >"$work/xwayland.log" 2>&1 &
    client=$!
    check "Wayland with an X display: the window is on X11" wait_for 10 has_window
    check "Wayland with an X display: the first request comes" wait_for 10 have_requests $((before + 1))
    kill -TERM "$client"; exit_code_of_client
    WAYLAND_DISPLAY=velnor-test QT_QPA_PLATFORM=wayland "$work/app/velnor" >"$work/chosen.log" 2>&1 &
    client=$!
    wait_for 10 have_requests $((before + 2))
    check "a chosen Wayland platform wins: no X11 window" test -z "$(window_id)"
    kill -TERM "$client"; exit_code_of_client
    check "and it ends with 0 (got $code)" test "$code" = 0
    stop_desktop
else
    echo "skip  Wayland rows: weston or Qt's Wayland platform is not installed"
fi

summary
