#!/usr/bin/env bash
# "Load on startup" at a real login, as an ordinary user: a throwaway uid with a home
# of its own runs a real session (LXQt's, Xfce's) on Xvfb with a session bus of its
# own, starts the client by hand and ticks "Load on startup" and "Start Minimized";
# the session ends, and at the next login the session starts the client: it sends its
# first request, shows one icon, is in the tray and comes back on activation.
# Between the two logins the desktop's general font goes from 10 to 16 points (in
# LXQt's own settings, in Xfce's xsettings), and the window's text and layout grow
# with it. Unticked, the next login starts nothing; the README's uninstall commands
# leave no entry behind. The user's entry is also read by the
# systemd autostart generator and by dex. Needs root (for the throwaway uid).
# With "xfce-saved": an Xfce session that the user leaves with the session saved, the
# client started inside it with both boxes ticked; at the next login the session's
# restore does not start a second copy beside the autostart entry's, so the window
# stays in the tray. Unticked, the saved session alone starts it, once, in the tray.
# With "switch": the desktop's own autostart switch used while the program runs
# (Hidden=true written into the user's entry) holds through SIGTERM, File > Exit and
# the next start; a FIFO at the entry's place holds no start.
# With "readonly": a program folder that root installed, which the user may not
# write: a start that changes nothing shows no box, a change typed shows one.
#   login_test.sh PROGRAM SERVICE PORT SCREENSHOT_DIR [KINDS]
# KINDS (or LOGIN_KINDS) picks the sessions (default "lxqt xfce").
set -uo pipefail
program=$1 service=$2 port=$3 shots=$4 kinds=${5:-${LOGIN_KINDS:-lxqt xfce}}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"
# shellcheck source=common.sh
. "$here/common.sh"

work=$(mktemp -d)
chmod 755 "$work"
mkdir -p "$shots"
cleanup() {
    end_session
    pkill -KILL -u "${uid:-none}" 2>/dev/null
    [ -n "${user:-}" ] && userdel "$user" 2>/dev/null
    [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
    stop_desktop
    rm -rf "$work"
}
end_session() { # the session's end: everything it started, its bus, the client
    [ -n "${session_pid:-}" ] || return 0
    # As a logout does: the session's programs are told to end, the client among them.
    pkill -TERM -u "$uid" -f "^$folder/velnor" 2>/dev/null
    kill -TERM -- "-$session_pid" 2>/dev/null
    local i
    for i in $(seq 1 50); do kill -0 -- "-$session_pid" 2>/dev/null || break; sleep 0.1; done
    # Whatever the session started in groups of their own goes too, as at a logout.
    pkill -TERM -u "$uid" 2>/dev/null
    for i in $(seq 1 50); do pgrep -u "$uid" >/dev/null || break; sleep 0.1; done
    pkill -KILL -u "$uid" 2>/dev/null
    session_pid=""
}
trap cleanup EXIT
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    echo "skip  the login rows need root, to run as a throwaway user"
    summary
    exit 0
fi

# A throwaway account: the session's bus daemon wants its uid in the user database.
uid=$((62000 + RANDOM % 3000))
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
user=velnorlogin$uid
home=$work/home
useradd -M -d "$home" -u "$uid" -U -s /bin/sh "$user" || { echo "FAIL  no throwaway account could be made"; exit 1; }
folder=$home/Programs/velnor
mkdir -p "$folder" "$home/runtime"
# The program folder as cmake --install lays it out, with the program that talks to
# the demo service in place of the shipped one.
cmake --install "$(dirname "$program")/.." --prefix "$folder" >/dev/null 2>&1
cp "$program" "$folder/velnor"
printf '[VELNOR]\r\nUser Name=login\r\n' >"$folder/Options.ini"
# A first login: LXQt asks for a window manager once; this user chose Openbox.
mkdir -p "$home/.config/lxqt"
printf '[General]\nwindow_manager=openbox\nleave_confirmation=false\n' >"$home/.config/lxqt/session.conf"
chown -R "$uid:$uid" "$home"
chmod 700 "$home" "$home/runtime"
entry=$home/.config/autostart/Velnor.desktop

as_user() {
    setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
        DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$@"
}
start_session() { # start_session lxqt|xfce: a login, with a session bus of its own
    rm -f "$home/bus-address"
    local command
    case $1 in
    lxqt) command=startlxqt ;;
    xfce) command=xfce4-session ;;
    esac
    # The desktop's name, as a display manager gives it (the session's DesktopNames).
    as_user env XDG_CURRENT_DESKTOP="$(current_desktop "$1")" setsid dbus-run-session -- sh -c \
        'printf %s "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/bus-address"; exec "$0"' "$command" \
        >>"$work/session-$1.log" 2>&1 &
    session_pid=$!
    wait_for 10 test -s "$home/bus-address"
    bus=$(cat "$home/bus-address" 2>/dev/null)
}
on_bus() { as_user env DBUS_SESSION_BUS_ADDRESS="$bus" "$@"; }
current_desktop() { case $1 in lxqt) echo LXQt ;; xfce) echo XFCE ;; esac; }
# The desktop's general font, set where the session keeps it, as its settings
# dialogue would: LXQt's own settings file, Xfce's xsettings channel (read by the
# session's settings daemon at login, which GTK and Qt's GTK theme follow).
desktop_font() { # desktop_font lxqt|xfce POINTS
    case $1 in
    lxqt)
        printf '[Qt]\nfont="Sans,%s,-1,5,50,0,0,0,0,0"\n' "$2" >"$home/.config/lxqt/lxqt.conf"
        ;;
    xfce)
        mkdir -p "$home/.config/xfce4/xfconf/xfce-perchannel-xml"
        cat >"$home/.config/xfce4/xfconf/xfce-perchannel-xml/xsettings.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xsettings" version="1.0">
  <property name="Gtk" type="empty">
    <property name="FontName" type="string" value="Sans $2"/>
  </property>
</channel>
XML
        ;;
    esac
    chown -R "$uid:$uid" "$home/.config"
}
# The tray helpers of common.sh ask the user's session bus.
on_session_bus=on_bus
# The session stands: its window manager has announced itself and its panel's
# watcher owns its name.
session_up() { wm_is_up && watcher_up; }
client_pids() { pgrep -u "$uid" -f "^$folder/velnor" 2>/dev/null; }
client_running() { [ -n "$(client_pids)" ]; }
# The window's place and size unchanged over a short look, and the pointer over its
# middle finds the window itself (nothing of the session's on top of it).
settled() {
    local before after
    before=$(xdotool getwindowgeometry "$1" 2>/dev/null)
    sleep 0.3
    after=$(xdotool getwindowgeometry "$1" 2>/dev/null)
    [ -n "$before" ] && [ "$before" = "$after" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT / 2))
    eval "$(xdotool getmouselocation --shell 2>/dev/null)"
    # The window under the pointer is ours or the frame that holds it.
    [ -n "$WINDOW" ] && [ "$WINDOW" != "$(xwininfo -root | awk '/Window id:/ {print $4; exit}' | xargs printf '%d')" ] &&
        xwininfo -id "$WINDOW" -tree 2>/dev/null | grep -qi "$(printf '0x%x ' "$1")"
}
start_desktop nowm
xhost +local: >/dev/null
start_demo_service

# The folder's scripts as this user runs them: from the folder's parent by a relative
# path, with CDPATH exported and a relative XDG_DATA_HOME, both of which they ignore.
menu=$home/.local/share/applications/org.velnor.Client.desktop
(cd "$home/Programs" && as_user env CDPATH="$home/Programs" XDG_DATA_HOME=rel sh velnor/install-launcher.sh) \
    >"$work/install-launcher.log" 2>&1
check "the user's install-launcher.sh puts the launcher into the user's menu" test -f "$menu"
check "the menu's launcher belongs to the user" test "$(stat -c %u "$menu" 2>/dev/null)" = "$uid"
check "the menu's launcher validates" desktop-file-validate "$menu"
check "the menu's launcher names the program in Exec and TryExec" \
    bash -c "grep -qxF 'Exec=\"$folder/velnor\"' '$menu' && grep -qxF 'TryExec=$folder/velnor' '$menu'"

# ---- the desktop's look changed while the program runs ----
width_of() { xdotool getwindowgeometry --shell "$1" 2>/dev/null | awk -F= '$1 == "WIDTH" {print $2}'; }
# The window's mean grey, 0 (black) to 255 (white): its ground is most of it.
grey_of() { import -window "$1" png:- 2>/dev/null | convert png:- -colorspace Gray -scale '1x1!' -format '%[fx:int(255*p{0,0}.r)]' info:- 2>/dev/null; }
width_is() { [ "$(width_of "$wid")" = "$1" ]; }
wider_than() { [ "$(($(width_of "$wid") * 10))" -ge $(($1 * 14)) ]; }
dark_ground() { [ "$(grey_of "$wid")" -lt 100 ]; }
light_ground() { [ "$(grey_of "$wid")" -gt 150 ]; }
lxqt_look() { # lxqt_look POINTS [dark]: LXQt's settings written anew and renamed, as its tool saves them
    local conf=$home/.config/lxqt/lxqt.conf palette=""
    [ "${2:-}" = dark ] && palette='[Palette]\nwindow_color=#31363b\nbase_color=#232629\nwindow_text_color=#eff0f1\ntext_color=#eff0f1\n'
    [ "${2:-}" = light ] && palette='[Palette]\nwindow_color=#efefef\nwindow_text_color=#000000\n'
    as_user sh -c 'printf "$2[Qt]\nfont=\"Sans,$3,-1,5,50,0,0,0,0,0\"\n" >"$1.new" && mv "$1.new" "$1"' _ "$conf" "$palette" "$1"
}
xfce_look() { # xfce_look POINTS [dark]: Xfce's settings, as its Appearance tool sets them
    on_bus xfconf-query -c xsettings -p /Gtk/FontName -n -t string -s "Sans $1"
    case ${2:-} in
    dark) on_bus xfconf-query -c xsettings -p /Net/ThemeName -n -t string -s Adwaita-dark ;;
    light) on_bus xfconf-query -c xsettings -p /Net/ThemeName -n -t string -s Adwaita ;;
    esac
}
live_look() { # live_look KIND: the font up and down, the theme dark and back, while it runs
    local kind=$1 light_grey
    light_grey=$(grey_of "$wid")
    "${kind}_look" 16
    check "$kind, live: the window grows with a 16-point font within 3 s ($width_at_10 px at 10)" \
        wait_for 3 wider_than "$width_at_10"
    shot "login-$kind-live-16"
    "${kind}_look" 10
    check "$kind, live: back at 10 points the window is as wide as at the start ($width_at_10 px)" \
        wait_for 3 width_is "$width_at_10"
    "${kind}_look" 10 dark
    check "$kind, live: a dark theme turns the ground dark within 3 s (grey $light_grey before)" \
        wait_for 3 dark_ground
    # Long enough for the settings' later notices to show a ground that goes back.
    sleep 1
    check "$kind, live: and it stays dark (grey $(grey_of "$wid"))" dark_ground
    import -window "$wid" "$shots/login-$kind-live-dark-window.png" 2>/dev/null
    shot "login-$kind-live-dark"
    "${kind}_look" 10 light
    check "$kind, live: and light again" wait_for 3 light_ground
    check "$kind, live: the window is still as wide as at the start ($(width_of "$wid") px)" width_is "$width_at_10"
}

# ---- an Xfce session saved at its end, and restored at the next login ----
session_client() { # the session's own environment, as its programs inherit it
    local panel
    panel=$(pgrep -u "$uid" -x xfce4-panel | head -1)
    [ -n "$panel" ] && tr '\0' '\n' <"/proc/$panel/environ" 2>/dev/null | grep '^SESSION_MANAGER='
}
registered() { # the client told the session manager who it is (its leader's SM_CLIENT_ID)
    local leader
    leader=$(xprop -id "$wid" WM_CLIENT_LEADER 2>/dev/null | awk '{print $NF}')
    [ -n "$leader" ] && xprop -id "$leader" SM_CLIENT_ID 2>/dev/null | grep -q '"'
}
saved_session() { ls "$home"/.cache/sessions/xfce4-session-* 2>/dev/null | head -1; }
has_saved_session() { [ -n "$(saved_session)" ]; }
# Never on screen over a few seconds (a later start's hand-over would bring it
# forward), and in the tray at the end of them: withdrawn, off the taskbar, one icon.
stays_in_tray() {
    local i
    for i in $(seq 1 25); do
        viewable "$wid" && return 1
        sleep 0.2
    done
    wait_for 5 in_tray "$wid"
}
saved_login() { # saved_login TICKED: a login with the client inside, left with the session saved
    local ticked=$1 manager
    printf '[VELNOR]\r\nUser Name=login\r\nMinimize=1\r\nAutoRun=%s\r\n' "$ticked" >"$folder/Options.ini"
    chown "$uid:$uid" "$folder/Options.ini"
    rm -rf "$entry" "$home/.cache/sessions"
    start_session xfce
    check "saved $ticked: the session's window manager and panel are up" wait_for 20 session_up
    manager=$(session_client)
    check "saved $ticked: the session names its manager" test -n "$manager"
    on_bus env "$manager" XDG_CURRENT_DESKTOP=XFCE "$folder/velnor" >"$work/client-saved-$ticked.log" 2>&1 &
    check "saved $ticked: the window comes" wait_for 15 found_window
    check "saved $ticked: the client registers with the session manager" wait_for 10 registered
    if [ "$ticked" = 1 ]; then
        check "saved $ticked: the program wrote its entry" wait_for 5 test -f "$entry"
    fi
    # The user leaves with the session saved (Xfce's default; the dialogue's box).
    # The tool waits for the session manager's answer, which a session that has
    # already ended never sends: bounded, since the checks below are the verdict.
    on_bus timeout -k 2 30 xfce4-session-logout --logout >>"$work/session-xfce.log" 2>&1
    check "saved $ticked: the session is saved" wait_for 30 has_saved_session
    # Written whole before the session ends.
    check "saved $ticked: the session ends" wait_for 30 bash -c "! pgrep -u $uid -x xfce4-session >/dev/null"
    end_session
}
restored_login() { # restored_login TICKED: the login after saved_login TICKED
    local ticked=$1
    before=$(requests)
    start_session xfce
    check "saved $ticked, next login: one copy starts" wait_for 20 client_running
    check "saved $ticked, next login: the first request comes" wait_for 20 have_requests $((before + 1))
    client=$(client_pids | head -1)
    wait_for 10 found_window
    # Past the entry's delay and the session's restore, where a second copy would come.
    check "saved $ticked, next login: the window stays in the tray" stays_in_tray
    sleep 3
    check "saved $ticked, next login: the window is still in the tray" stays_in_tray
    check "saved $ticked, next login: one copy ($(client_pids | wc -l))" test "$(client_pids | wc -l)" = 1
    shot "login-saved-$ticked"
    end_session
}
xfce_saved_rows() {
    # Started at login by its entry: the saved session does not restart it too.
    saved_login 1
    check "saved 1: the saved session does not name the program" \
        bash -c "! grep -qF '$folder/velnor' '$(saved_session)'"
    restored_login 1
    # Not in autostart: the saved session restarts it, as a session does.
    saved_login 0
    check "saved 0: the saved session names the program" grep -qF "$folder/velnor" "$(saved_session)"
    restored_login 0
    rm -rf "$home/.cache/sessions"
    # The session's end (its save request and its die message) with a change whose
    # countdown still runs: the change is on disk.
    printf '[VELNOR]\r\nUser Name=login\r\nMinimize=0\r\nAutoRun=0\r\n' >"$folder/Options.ini"
    chown "$uid:$uid" "$folder/Options.ini"
    start_session xfce
    check "logout: the session's window manager and panel are up" wait_for 20 session_up
    on_bus env "$(session_client)" XDG_CURRENT_DESKTOP=XFCE "$folder/velnor" >"$work/client-logout.log" 2>&1 &
    check "logout: the window comes" wait_for 15 found_window
    check "logout: the client registers with the session manager" wait_for 10 registered
    wait_for 20 listed "$wid"
    timeout 5 xdotool windowactivate --sync "$wid" >/dev/null 2>&1
    check "logout: the window has the focus" wait_for 5 focused
    xdotool key End type --delay 20 -- "-bye"
    sleep 0.2
    if grep -q $'^User Name=login-bye\r$' "$folder/Options.ini"; then
        echo "note  logout: the countdown saved the change before the logout; the row shows less"
    fi
    on_bus timeout -k 2 30 xfce4-session-logout --logout --fast >>"$work/session-xfce.log" 2>&1
    check "logout: the client ends with the session" wait_for 20 bash -c "! pgrep -u $uid -f '^$folder/velnor' >/dev/null"
    check "logout: the name typed 0.2 s before is in Options.ini ($(grep -a 'User Name' "$folder/Options.ini" | tr -d '\r'))" \
        grep -q $'^User Name=login-bye\r$' "$folder/Options.ini"
    end_session
}

# ---- the desktop's own switch while the program runs, as the user ----
user_client() { # the program of $folder as the user, on this display; $client
    (exec setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
        DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$folder/velnor") \
        >>"$work/client-switch.log" 2>&1 &
    client=$!
}
entry_off() { grep -qx 'Hidden=true' "$entry"; }
switch_rows() {
    printf '[VELNOR]\r\nUser Name=switch\r\nMinimize=0\r\nAutoRun=1\r\n' >"$folder/Options.ini"
    chown "$uid:$uid" "$folder/Options.ini"
    rm -f "$entry"
    user_client
    check "switch: the window comes" wait_for 15 found_window
    check "switch: the program writes its entry" wait_for 10 test -f "$entry"
    # Unticked in the desktop's settings while the program runs, as Xfce's and
    # LXQt's tools write it.
    as_user sh -c 'printf "Hidden=true\n" >>"$1"' _ "$entry"
    kill -TERM "$client"
    exit_code_of_client
    check "switch: SIGTERM ends it with 0 (got $code)" test "$code" = 0
    check "switch: after SIGTERM the entry still says Hidden=true" entry_off
    check "switch: after SIGTERM Options.ini says AutoRun=0" grep -q $'^AutoRun=0\r$' "$folder/Options.ini"
    # Once more with the box ticked in the file, as before the switch: the next start
    # reads the switch and shows the box unticked; File > Exit keeps it.
    printf '[VELNOR]\r\nUser Name=switch\r\nMinimize=0\r\nAutoRun=1\r\n' >"$folder/Options.ini"
    chown "$uid:$uid" "$folder/Options.ini"
    user_client
    check "switch, next start: the window comes" wait_for 15 found_window
    check "switch, next start: the box follows the switch (AutoRun=0 saved)" \
        wait_for 10 grep -q $'^AutoRun=0\r$' "$folder/Options.ini"
    open_file_menu
    xdotool key Down Down Return
    exit_code_of_client
    check "switch: File > Exit ends it with 0 (got $code)" test "$code" = 0
    check "switch: after File > Exit the entry still says Hidden=true" entry_off
    check "switch: after File > Exit Options.ini says AutoRun=0" grep -q $'^AutoRun=0\r$' "$folder/Options.ini"
    # A FIFO at the entry's place: an open for reading would wait for a writer.
    rm -f "$entry"
    as_user mkfifo "$entry"
    local began took
    began=$(date +%s%N)
    user_client
    wait_for 10 found_window
    took=$((($(date +%s%N) - began) / 1000000))
    check "switch: with a FIFO at the entry's place the window comes within 2 s (took $took ms)" \
        bash -c "[ -n '$wid' ] && [ $took -lt 2000 ]"
    kill -TERM "$client"
    exit_code_of_client
    check "switch: and SIGTERM ends it with 0 (got $code)" test "$code" = 0
    rm -f "$entry"
    client=""
}

# ---- a program folder the user may not write ----
readonly_rows() {
    local ro=$work/readonly/velnor held code
    mkdir -p "$ro"
    cp "$folder/velnor" "$ro/velnor"
    printf '[VELNOR]\r\nUser Name=readonly\r\nPassWord=\r\nMinimize=0\r\nAutoRun=0\r\n' >"$ro/Options.ini"
    chmod 755 "$work/readonly" "$ro"
    chmod 644 "$ro/Options.ini"
    held=$(md5sum <"$ro/Options.ini")
    error_box() { xdotool search --onlyvisible --name '^Velnor Client [0-9.]+$' 2>/dev/null | head -1; }
    has_error_box() { [ -n "$(error_box)" ]; }
    before=$(requests)
    (exec setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
        DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$ro/velnor") \
        >"$work/client-readonly.log" 2>&1 &
    client=$!
    check "read-only folder: the window comes" wait_for 15 found_window
    check "read-only folder: the first request comes" wait_for 10 have_requests $((before + 1))
    # The start's own save comes a second after the start: 6 s leave it time to show.
    sleep 6
    check "read-only folder: a start that changes nothing shows no box" bash -c '! [ -n "$(xdotool search --onlyvisible --name "^Velnor Client [0-9.]+\$" 2>/dev/null)" ]'
    check "read-only folder: Options.ini as it was" test "$(md5sum <"$ro/Options.ini")" = "$held"
    xdotool windowfocus --sync "$wid" key End type --delay 20 -- "-typed"
    check "read-only folder: a typed change shows the box" wait_for 10 has_error_box
    shot "login-readonly-box"
    kill -TERM "$client"
    exit_code_of_client
    check "read-only folder: SIGTERM ends it with the box open, with 0 (got $code)" test "$code" = 0
    check "read-only folder: Options.ini still as it was" test "$(md5sum <"$ro/Options.ini")" = "$held"
    client=""
}

for kind in $kinds; do
    case $kind in
    readonly)
        readonly_rows
        continue
        ;;
    switch)
        switch_rows
        continue
        ;;
    xfce-saved)
        command -v xfce4-session >/dev/null || { echo "skip  Xfce: xfce4-session is not installed"; continue; }
        xfce_saved_rows
        continue
        ;;
    lxqt) command -v startlxqt >/dev/null || { echo "skip  LXQt: startlxqt is not installed"; continue; } ;;
    xfce) command -v xfce4-session >/dev/null || { echo "skip  Xfce: xfce4-session is not installed"; continue; } ;;
    esac
    rm -f "$entry"
    desktop_font "$kind" 10

    # ---- the first login: the user starts the client and ticks both boxes ----
    start_session "$kind"
    check "$kind: the session has its bus" test -n "$bus"
    check "$kind: the session's window manager and panel are up" wait_for 20 session_up
    before=$(requests)
    # Started as the session's own programs are, knowing which desktop it is on.
    on_bus env XDG_CURRENT_DESKTOP="$(current_desktop "$kind")" "$folder/velnor" >"$work/client-$kind-1.log" 2>&1 &
    check "$kind, by hand: the window comes up" wait_for 15 found_window
    check "$kind, by hand: the first request comes" wait_for 10 have_requests $((before + 1))
    # Clicked only once the session's window manager has the window and it has come
    # to rest on top: on a busy login the manager, the panel and the desktop's own
    # full-screen window can come up after the client's window, and a click while
    # one of them still covers or moves it lands elsewhere.
    wait_for 20 listed "$wid"
    timeout 5 xdotool windowactivate --sync "$wid" >/dev/null 2>&1
    wait_for 10 settled "$wid"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    width_at_10=$WIDTH
    live_look "$kind"
    scale_x=$((WIDTH * 100 / 263))
    box_y=$((HEIGHT - 190 * scale_x / 100 + 64 * scale_x / 100))
    xdotool mousemove --window "$wid" $((14 * scale_x / 100)) "$box_y" click 1
    xdotool mousemove --window "$wid" $((140 * scale_x / 100)) "$box_y" click 1
    check "$kind, by hand: ticking writes the user's own entry" wait_for 5 test -f "$entry"
    check "$kind, by hand: the save carries both boxes" \
        bash -c "grep -q 'Minimize=1' '$folder/Options.ini' && grep -q 'AutoRun=1' '$folder/Options.ini'"
    check "$kind, by hand: the entry belongs to the user" test "$(stat -c %u "$entry")" = "$uid"
    check "$kind, by hand: the entry validates" desktop-file-validate "$entry"
    shot "login-$kind-1-ticked"
    end_session
    check "$kind: the client ended with the session" wait_for 5 bash -c "! pgrep -u $uid -f '^$folder/velnor' >/dev/null"

    # ---- what other autostart runners make of the entry ----
    generated=$work/generated-$kind
    mkdir -p "$generated"
    chown "$uid:$uid" "$generated"
    as_user env XDG_CONFIG_HOME="$home/.config" XDG_CONFIG_DIRS="$work/no-system-entries" \
        /usr/lib/systemd/user-generators/systemd-xdg-autostart-generator "$generated" "$generated" "$generated" 2>/dev/null
    check "$kind: systemd's generator makes a unit of the entry" \
        grep -qF "ExecStart=:$folder/velnor" "$generated/app-Velnor@autostart.service"
    if command -v dex >/dev/null; then
        check "$kind: dex would start the program" \
            bash -c "setpriv --reuid=$uid --regid=$uid --clear-groups env -i HOME='$home' XDG_CONFIG_HOME='$home/.config' XDG_CONFIG_DIRS='$work/no-system-entries' PATH=/usr/bin:/bin dex -a -d 2>&1 | grep -qF '$folder/velnor'"
    fi

    # ---- the next login: the session starts the client, which goes to the tray ----
    desktop_font "$kind" 16
    before=$(requests)
    start_session "$kind"
    check "$kind, next login: the session starts the client" wait_for 20 client_running
    client=$(client_pids | head -1)
    check "$kind, next login: the first request comes" wait_for 20 have_requests $((before + 1))
    check "$kind, next login: the request carries the user's name" \
        bash -c "grep '^POST ' '$work/requests.log' | tail -1 | grep -q 'name=login&'"
    wait_for 10 found_window
    check "$kind, next login: Start Minimized puts it in the tray" wait_for 15 in_tray "$wid"
    check "$kind, next login: one icon ($(icons))" wait_for 15 one_icon
    # Long enough for a second icon that should not come to show.
    sleep 2
    check "$kind, next login: still one icon ($(icons))" one_icon
    shot "login-$kind-2-in-tray"
    if [ "$(sni_icons)" = 1 ]; then
        activate_item
    else
        double_click_xembed
    fi
    check "$kind, next login: activating the icon brings the window back" wait_for 5 on_screen "$wid"
    shot "login-$kind-3-restored"
    # Unticked: the entry goes.
    wait_for 10 settled "$wid"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    check "$kind, at 16 points: the window grew with the text ($width_at_10 px wide at 10, $WIDTH at 16)" \
        test $((WIDTH * 10)) -ge $((width_at_10 * 14))
    scale_x=$((WIDTH * 100 / 263))
    box_y=$((HEIGHT - 190 * scale_x / 100 + 64 * scale_x / 100))
    xdotool mousemove --window "$wid" $((140 * scale_x / 100)) "$box_y" click 1
    check "$kind: unticking removes the entry" wait_for 5 test ! -e "$entry"
    end_session
    client=""

    # ---- and the login after that starts nothing ----
    before=$(requests)
    start_session "$kind"
    wait_for 20 session_up
    # Past the entry's delay (3 s) and a start: a client that should not come would have.
    sleep 5
    check "$kind, unticked: the next login does not start the client" bash -c "! pgrep -u $uid -f '^$folder/velnor' >/dev/null"
    check "$kind, unticked: no request came" test "$(requests)" = "$before"
    shot "login-$kind-4-unticked"
    end_session
    # The next kind starts as this one began: Start Minimized off again.
    printf '[VELNOR]\r\nUser Name=login\r\n' >"$folder/Options.ini"
    chown "$uid:$uid" "$folder/Options.ini"
done

# ---- removed as the README says, with "Load on startup" still ticked ----
printf '[VELNOR]\r\nUser Name=login\r\nAutoRun=1\r\n' >"$folder/Options.ini"
chown "$uid:$uid" "$folder/Options.ini"
# In a subshell that becomes the program (exec), so that $! and the signal reach the
# program itself, not a shell that runs the function.
(exec setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
    XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$folder/velnor") \
    >"$work/tick.log" 2>&1 &
ticking=$!
check "ticked once more: the user's entry is there" wait_for 10 test -f "$entry"
kill -TERM "$ticking"
wait "$ticking"
check "ticked once more: the program ended with 0 (got $?)" test "$?" = 0
mkdir -p "$home/.config/autostart"
other_entry="$home/.config/autostart/Other.desktop"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true\n' >"$other_entry"
chown -R "$uid:$uid" "$home/.config/autostart"
(cd "$home/Programs" && as_user env CDPATH="$home/Programs" XDG_DATA_HOME=rel sh velnor/uninstall.sh) \
    >"$work/uninstall.log" 2>&1
check "the user's uninstall.sh takes the launcher out of the menu" test ! -e "$menu"
check "nothing went under the relative XDG_DATA_HOME" test ! -e "$home/Programs/rel"
check "and the folder's autostart entry ($(cat "$work/uninstall.log" | tr '\n' ' '))" test ! -e "$entry"
check "another program's entry stays" test -f "$other_entry"
as_user rm -r "$folder"
check "after the folder is gone too, no entry of ours is left" \
    bash -c "! grep -rlsF '$folder/velnor' '$home/.config/autostart'"
summary
