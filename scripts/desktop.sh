# Sourced: start_desktop brings up an Xvfb display with the IceWM desktop (and its
# system tray), stop_desktop ends them. Nothing here reaches beyond this machine.

start_desktop() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
    DESKTOP_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    # IceWM reads its settings from here; keep the user's own out of the way.
    export ICEWM_PRIVCFG
    ICEWM_PRIVCFG=$(mktemp -d)
    printf 'TaskBarShowTray=1\nTaskBarShowClock=0\nTaskBarShowCPUStatus=0\nTaskBarShowNetStatus=0\nTaskBarShowMailboxStatus=0\nTaskBarShowApmStatus=0\nTaskBarShowMEMStatus=0\n' >"$ICEWM_PRIVCFG/preferences"
    icewm >/dev/null 2>&1 &
    DESKTOP_WM_PID=$!
    # The desktop is ready once IceWM manages windows and its system tray stands;
    # on a first start it can take several seconds to get there.
    for i in $(seq 1 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window &&
            xwininfo -root -tree 2>/dev/null | grep -q '"SystemTray"' && break
        sleep 0.1
    done
    sleep 1
}

stop_desktop() {
    # Each step runs whatever the one before did, also under set -e.
    [ -n "${DESKTOP_WM_PID:-}" ] && kill "$DESKTOP_WM_PID" 2>/dev/null || true
    [ -n "${DESKTOP_XVFB_PID:-}" ] && kill "$DESKTOP_XVFB_PID" 2>/dev/null || true
    wait "${DESKTOP_WM_PID:-}" "${DESKTOP_XVFB_PID:-}" 2>/dev/null || true
    [ -n "${ICEWM_PRIVCFG:-}" ] && rm -rf "$ICEWM_PRIVCFG" || true
    return 0
}
