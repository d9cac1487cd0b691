# Sourced: start_desktop brings up an Xvfb display with the IceWM desktop, stop_desktop
# ends them. Nothing here reaches beyond this machine.
#   start_desktop [tray|notray|nowm|sni]
#     tray    IceWM with its system tray (the default)
#     notray  IceWM with its tray switched off: a taskbar, nowhere to hide to
#     nowm    the bare display, no window manager at all
#     sni     IceWM without its tray, and LXQt's panel as the StatusNotifierItem host
#             alone, waited for until its watcher is on the session bus

start_desktop() {
    local mode=${1:-tray} n i
    # Each test may take its own range of display numbers, away from the servers of
    # the tests before it that may still be going away.
    local first=${DESKTOP_FIRST_DISPLAY:-90}
    for n in $(seq "$first" $((first + 50))); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        export DISPLAY=":$n"
        # -noreset: by default the server resets when its last client leaves (the
        # check below is one), and a program that connects meanwhile is refused.
        Xvfb "$DISPLAY" -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
        DESKTOP_XVFB_PID=$!
        for i in $(seq 1 50); do
            # Ours must answer: a server of an earlier run may still be going away.
            if xdpyinfo >/dev/null 2>&1; then
                sleep 0.3
                kill -0 "$DESKTOP_XVFB_PID" 2>/dev/null && xdpyinfo >/dev/null 2>&1 && break 2
            fi
            kill -0 "$DESKTOP_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        # This display number did not come up (another server was taking it): the next.
        kill "$DESKTOP_XVFB_PID" 2>/dev/null
        wait "$DESKTOP_XVFB_PID" 2>/dev/null
        DESKTOP_XVFB_PID=""
    done
    [ -n "$DESKTOP_XVFB_PID" ] || { echo "no Xvfb display could be started" >&2; return 1; }
    # A session bus of its own, as every desktop session has one: without it, a
    # program would launch one tied to this display, or find one of an earlier run.
    # It starts no services on demand (the accessibility bus among them), so that
    # nothing on it waits for a program that this machine cannot run here.
    if command -v dbus-daemon >/dev/null; then
        DESKTOP_BUS_CONFIG=$(mktemp)
        cat >"$DESKTOP_BUS_CONFIG" <<'BUS'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
        local bus
        bus=$(dbus-daemon --config-file="$DESKTOP_BUS_CONFIG" --fork --print-address=1 --print-pid=1)
        export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
        DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
        DBUS_SESSION_BUS_PID=$(sed -n 2p <<<"$bus")
        DESKTOP_BUS_PID=$DBUS_SESSION_BUS_PID
    fi
    [ "$mode" = nowm ] && return 0
    if [ "$mode" = sni ]; then
        start_window_manager notray
        DESKTOP_PANEL_CONFIG=$(mktemp -d)
        mkdir -p "$DESKTOP_PANEL_CONFIG/lxqt"
        lxqt_config statusnotifier "$DESKTOP_PANEL_CONFIG"
        XDG_CONFIG_HOME=$DESKTOP_PANEL_CONFIG lxqt-panel >/dev/null 2>&1 &
        DESKTOP_PANEL_PID=$!
        for i in $(seq 1 100); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
                grep -q true && return 0
            sleep 0.1
        done
        echo "LXQt's panel brought no watcher on $DISPLAY" >&2
        return 1
    fi
    start_window_manager "$mode"
}

# LXQt's panel with these plugins ("statusnotifier", "tray" or both), in the
# configuration folder given (XDG_CONFIG_HOME by default), whose lxqt/ must exist.
lxqt_config() { # lxqt_config PLUGINS [FOLDER]
    printf '[General]\n__userfile__=true\n\n[panel1]\nplugins=%s\nposition=Bottom\n\n[statusnotifier]\ntype=statusnotifier\n\n[tray]\ntype=tray\n' \
        "$1" >"${2:-$XDG_CONFIG_HOME}/lxqt/panel.conf"
}

# start_window_manager tray|notray: IceWM, waited for until it manages windows (and,
# with its tray, until the tray stands); on a first start that can take seconds.
# What it prints goes to $DESKTOP_WM_LOG where a test sets one.
start_window_manager() {
    local mode=$1 tray=1 i
    [ "$mode" = notray ] && tray=0
    # IceWM reads its settings from here; keep the user's own out of the way.
    export ICEWM_PRIVCFG
    [ -n "${ICEWM_PRIVCFG:-}" ] || ICEWM_PRIVCFG=$(mktemp -d)
    printf 'TaskBarShowTray=%s\nTaskBarEnableSystemTray=%s\nTaskBarShowClock=0\nTaskBarShowCPUStatus=0\nTaskBarShowNetStatus=0\nTaskBarShowMailboxStatus=0\nTaskBarShowApmStatus=0\nTaskBarShowMEMStatus=0\n' \
        "$tray" "$tray" >"$ICEWM_PRIVCFG/preferences"
    local attempt
    for attempt in 1 2 3; do
        icewm >>"${DESKTOP_WM_LOG:-/dev/null}" 2>&1 &
        DESKTOP_WM_PID=$!
        for i in $(seq 1 300); do
            # One that could not reach the display has gone: it is started again.
            kill -0 "$DESKTOP_WM_PID" 2>/dev/null || break
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; then
                [ "$tray" = 0 ] && break 2
                xwininfo -root -tree 2>/dev/null | grep -q '"SystemTray"' && break 2
            fi
            sleep 0.1
        done
        kill "$DESKTOP_WM_PID" 2>/dev/null
        wait "$DESKTOP_WM_PID" 2>/dev/null
        DESKTOP_WM_PID=""
        echo "window manager attempt $attempt did not come up" >>"${DESKTOP_WM_LOG:-/dev/null}"
        sleep 0.5
    done
    [ -n "$DESKTOP_WM_PID" ] || { echo "IceWM could not be started on $DISPLAY" >&2; return 1; }
    sleep 1
}

stop_window_manager() {
    [ -n "${DESKTOP_WM_PID:-}" ] && kill "$DESKTOP_WM_PID" 2>/dev/null || true
    [ -n "${DESKTOP_WM_PID:-}" ] && wait "$DESKTOP_WM_PID" 2>/dev/null || true
    DESKTOP_WM_PID=""
}

stop_desktop() {
    # Each step runs whatever the one before did, also under set -e.
    [ -n "${DESKTOP_PANEL_PID:-}" ] && kill "$DESKTOP_PANEL_PID" 2>/dev/null || true
    [ -n "${DESKTOP_PANEL_PID:-}" ] && wait "$DESKTOP_PANEL_PID" 2>/dev/null || true
    [ -n "${DESKTOP_PANEL_CONFIG:-}" ] && rm -rf "$DESKTOP_PANEL_CONFIG" || true
    DESKTOP_PANEL_PID="" DESKTOP_PANEL_CONFIG=""
    stop_window_manager
    [ -n "${DESKTOP_BUS_PID:-}" ] && kill "$DESKTOP_BUS_PID" 2>/dev/null || true
    [ -n "${DESKTOP_BUS_PID:-}" ] && unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID || true
    [ -n "${DESKTOP_BUS_CONFIG:-}" ] && rm -f "$DESKTOP_BUS_CONFIG" || true
    DESKTOP_BUS_PID="" DESKTOP_BUS_CONFIG=""
    [ -n "${DESKTOP_XVFB_PID:-}" ] && kill "$DESKTOP_XVFB_PID" 2>/dev/null || true
    [ -n "${DESKTOP_XVFB_PID:-}" ] && wait "$DESKTOP_XVFB_PID" 2>/dev/null || true
    [ -n "${ICEWM_PRIVCFG:-}" ] && rm -rf "$ICEWM_PRIVCFG" || true
    DESKTOP_XVFB_PID="" ICEWM_PRIVCFG=""
    return 0
}

# How often a program's threads were woken: thread_wakeups PID prints "TID NAME COUNT"
# a thread, its voluntary context switches so far (each time it went back to wait,
# once for every time it was woken); wakeups_between BEFORE AFTER takes two such
# files and prints "NAME COUNT" a thread and "total COUNT" for what happened between
# them. A count, not a time: it holds on a busy machine. The involuntary switches
# are left out: they are a busy machine cutting one wakeup's run into pieces, more
# the busier it is, not times the thread was woken.
thread_wakeups() {
    local t
    for t in /proc/"$1"/task/*; do
        printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm" 2>/dev/null)" \
            "$(awk '/^voluntary_ctxt_switches:/ {n += $2} END {print n + 0}' "$t/status" 2>/dev/null)"
    done
}
wakeups_between() {
    awk 'NR == FNR {before[$1] = $3; next}
         {d = $3 - before[$1]; t += d; printf "%s %d\n", $2, d}
         END {printf "total %d\n", t}' "$1" "$2"
}
