# Sourced by the desktop tests: their shared opening and end, checks, bounded
# waits, and what the X server and the demo service tell about the client. Expects
# $work (a temporary folder with the service's requests.log; begin_test makes it)
# and sets $client for the running client.

failures=0 checks=0

# The opening that the desktop tests share: a folder of the test's own ($work) with
# the program in $work/app and the user's folders in it, and one end at the exit:
# the client goes, then whatever the test added with at_end (the last added
# first), the demo service and the desktop, and the folder.
#   begin_test PROGRAM
end_steps=()
at_end() { end_steps+=("$1"); }
begin_test() {
    work=$(mktemp -d)
    export DESKTOP_WM_LOG="$work/icewm.log"
    mkdir -p "$work/app"
    cp "$1" "$work/app/velnor"
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    trap end_test EXIT
}
end_test() {
    [ -n "${client:-}" ] && kill -9 "$client" 2>/dev/null
    local i
    for ((i = ${#end_steps[@]} - 1; i >= 0; i--)); do eval "${end_steps[i]}"; done
    [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
    stop_desktop
    rm -rf "$work"
}
check() { # check DESCRIPTION COMMAND...
    local what=$1; shift
    checks=$((checks + 1))
    if "$@"; then
        echo "ok    $what"
    else
        echo "FAIL  $what"
        failures=$((failures + 1))
        describe_desktop
    fi
}
describe_desktop() { # what the display held when a check failed, for the log
    [ -n "${DISPLAY:-}" ] || return 0
    local w wm=${wm_pid:-${DESKTOP_WM_PID:-}} # a test's own window manager, or the one started for it
    echo "      window manager: $({ [ -n "$wm" ] && kill -0 "$wm" 2>/dev/null && echo running; } || echo "not running")" \
        "client: $({ [ -n "${client:-}" ] && kill -0 "$client" 2>/dev/null && echo running; } || echo "not running")"
    for w in $(xdotool search --name '^Velnor Client$' 2>/dev/null); do
        echo "      window $w: $(map_state "$w"), $(xprop -id "$w" WM_STATE _NET_WM_STATE 2>/dev/null | tr '\n' ' ')" \
            "$(listed "$w" && echo listed || echo "not listed")"
    done
    w=$(xdotool getactivewindow 2>/dev/null)
    echo "      active window: ${w:-none}${w:+ \"$(xdotool getwindowname "$w" 2>/dev/null)\"}"
    # Which icons showed then: the items a watcher lists (bounded: the bus may be the
    # hung one of a row) and our XEmbed icons mapped in a tray.
    local items
    items=$(watcher_items 2000 | tr '\n' ' ')
    echo "      icons: items listed: ${items:-none}; XEmbed icons shown: $(xembed_icons)"
    if [ -n "${client_log:-}" ] && [ -s "$client_log" ]; then
        tail -n 5 "$client_log" | sed 's/^/      client said: /'
    fi
}
wait_for() { # wait_for SECONDS COMMAND...: polls, bounded
    local limit=$1; shift
    local i
    for i in $(seq 1 $((limit * 10))); do "$@" && return 0; sleep 0.1; done
    return 1
}
exit_code_of_client() { # waits (at most 5 s) for the client to end; its code, or 124, in $code
    code=124
    local _i
    for _i in $(seq 1 50); do
        if ! kill -0 "$client" 2>/dev/null; then wait "$client"; code=$?; break; fi
        sleep 0.1
    done
    client=""
}
shot() { import -window root "$shots/$1.png" 2>/dev/null; }
summary() { # the closing line, and the logs when something failed
    if [ "$failures" -ne 0 ]; then
        local log
        for log in "$work"/*.log; do
            [ "$(basename "$log")" = requests.log ] && continue
            [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }
        done
    fi
    echo "$((checks - failures)) passed, $failures failed"
    [ "$failures" -eq 0 ]
}

# SIGTERM to the client, and how long its end took: $code and $took_ms.
# An end still going after 1.2 s has its threads' stacks put in slow-end.log, which
# the summary shows when the row fails: where it waits is the fault to find.
end_client() {
    local start _i
    start=$(date +%s%N)
    kill -TERM "$client"
    for _i in $(seq 1 12); do
        kill -0 "$client" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$client" 2>/dev/null && command -v gdb >/dev/null; then
        timeout 20 gdb -p "$client" -batch -nx -ex 'thread apply all bt' >>"$work/slow-end.log" 2>&1
    fi
    exit_code_of_client
    took_ms=$((($(date +%s%N) - start) / 1000000))
}
ends_quickly() { # ends_quickly ROW: SIGTERM ends the client with 0 within a second
    end_client
    check "$1: SIGTERM ends with 0 (got $code)" test "$code" = 0
    check "$1: and within a second (took $took_ms ms)" test "$took_ms" -lt 1000
}

requests() { grep -c '^POST ' "$work/requests.log" 2>/dev/null || echo 0; }
# The client in $work/app, its output in $work/LOG; $client, the requests before it
# in $before, and its window in $wid once there (a test may give its own).
start_client() { # start_client LOG
    before=$(requests)
    client_log=$work/$1
    "$work/app/velnor" >"$client_log" 2>&1 &
    client=$!
    wait_for 10 found_window
}
have_requests() { [ "$(requests)" -ge "$1" ]; }
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
# The menus are windows of the program's own class: one more is visible while a
# menu is open.
visible_windows() { xdotool search --onlyvisible --class velnor 2>/dev/null | wc -l; }
menu_opened() { [ "$(visible_windows)" -gt "$1" ]; }
menu_closed() { [ "$(visible_windows)" -le "$1" ]; }
press_menu() { # press_menu KEY: Alt+KEY, and the menu it opens is there
    local shown
    shown=$(visible_windows)
    xdotool key "alt+$1"
    wait_for 5 menu_opened "$shown"
}
open_menu() { # open_menu KEY: the window activated, then press_menu KEY
    xdotool windowactivate --sync "$wid" 2>/dev/null
    wait_for 5 focused
    press_menu "$1"
}
about_box() { xdotool search --onlyvisible --name '^Information$' 2>/dev/null | head -1; }
has_about() { [ -n "$(about_box)" ]; }
open_file_menu() { # clicks File on $wid and waits for its menu
    local shown
    shown=$(visible_windows)
    xdotool mousemove --window "$wid" 18 8 click 1
    wait_for 5 menu_opened "$shown"
}
window_id() { xdotool search --name '^Velnor Client$' 2>/dev/null | head -1; }
map_state() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | awk '/Map State/ {print $3}'; }
# Where a window can be, each as its words say. Listed: in the window manager's
# _NET_CLIENT_LIST, which the taskbars show, by the whole id.
listed() { [ -n "$1" ] && xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qiw "$(printf '0x%x' "$1")"; }
not_listed() { ! listed "$1"; }
tray_icon() { xwininfo -root -tree | awk '/"[a-z]+": \("[a-z]+" "[a-z]+"\)  [12][0-9]x[12][0-9]\+/ {print $1; exit}'; }
viewable() { [ "$(map_state "$1")" = IsViewable ]; }
unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
wm_state() { [ -n "$1" ] && xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }
iconic() { [ "$(wm_state "$1")" = Iconic ]; }
net_hidden() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
# On screen: mapped and viewable, Normal, on the taskbar, not hidden by the window
# manager. Where no window manager runs, viewable is all a window can be.
on_screen() { [ -n "$1" ] && viewable "$1" && [ "$(wm_state "$1")" = Normal ] && listed "$1" && ! net_hidden "$1"; }
# Minimised on the taskbar: Iconic and listed, its button there to click. (Mutter
# keeps a minimised window mapped, for its overview's pictures.)
minimised() { [ -n "$1" ] && iconic "$1" && listed "$1"; }
# In the tray: withdrawn (unmapped, and no WM_STATE of Normal or Iconic), off the
# taskbar, and one icon of the program shown, of the kind the host shows where the
# row names it (sni, xembed). A window minimised on the taskbar is unmapped too, but
# Iconic and listed.
withdrawn() { unmapped "$1" && ! [[ "$(wm_state "$1")" =~ ^(Normal|Iconic)$ ]]; }
# Off the screen and the taskbar: withdrawn and not listed.
gone_from_sight() { withdrawn "$1" && not_listed "$1"; }
in_tray() { [ -n "$1" ] && gone_from_sight "$1" && one_icon "${2:-}"; }
# Only on another workspace: kept out of sight by the window manager while the user
# looks at another one (unmapped; Mutter keeps it mapped, Iconic, for its overview's
# pictures), still on the taskbar and not hidden (Openbox and Mutter say Iconic
# there, which is no minimise: _NET_WM_STATE_HIDDEN is that).
elsewhere() {
    [ -n "$1" ] && { ! viewable "$1" || [ "$(wm_state "$1")" = Iconic ]; } && listed "$1" && ! net_hidden "$1"
}
has_tray() { [ -n "$(tray_icon)" ]; }
# An XEmbed tray stands: it owns the screen's tray selection (the tool lies beside
# the program).
tray_owned() { "$(dirname "$program")/velnor_selection_owner" _NET_SYSTEM_TRAY_S0 >/dev/null 2>&1; }
has_window() { [ -n "$(window_id)" ]; }
# A window manager has announced itself on the root (_NET_SUPPORTING_WM_CHECK).
wm_is_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; }
# A panel, tray, watcher or window manager of the row, its output in $work/LOG (made
# anew: a row may wait for a line of its own there); its pid joins $helpers, which
# the script stops.
helpers=()
helper() { # helper LOG COMMAND...
    "${@:2}" >"$work/$1" 2>&1 &
    helpers+=($!)
}
# Sets $wid from the search that found the window: a second search can come back
# empty while other windows come and go on the display.
found_window() { wid=$(window_id); [ -n "$wid" ]; }

# Xfce's panel with its systray plugin alone (both kinds of tray), in the user's
# xfconf folder under $XDG_CONFIG_HOME.
xfce_panel_config() {
    mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
}

# What the desktop shows of the client whose process is $client: its items that a
# watcher holds, and our XEmbed icons that a tray has on screen. Bus commands run
# through $on_session_bus where a test sets one (another user's session), else on
# this shell's session bus.
watcher_up() { ${on_session_bus:-} dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true; }
watcher_gone() { ! watcher_up; }
watcher_items() { # [MS]: the answer waited for that long (the bus's own 25 s by default)
    ${on_session_bus:-} dbus-send --session --print-reply --reply-timeout="${1:-25000}" \
        --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | grep -o '"[^"]*"' | tr -d '"'
}
# Named by the program, of its class, whatever name the program was started under.
xembed_windows() { xwininfo -root -tree 2>/dev/null | awk '/"velnor": \("[^"]+" "velnor"\)/ {print $1}'; }
# The client's items that the watcher lists, and its XEmbed icons mapped in a tray.
our_items() { watcher_items | grep "StatusNotifierItem-$client-"; }
shown_xembed() {
    local w
    for w in $(xembed_windows); do [ "$(map_state "$w")" = IsViewable ] && echo "$w"; done
}
sni_icons() { our_items | grep -c .; }
xembed_icons() { shown_xembed | grep -c .; }
icons() { echo $(($(sni_icons) + $(xembed_icons))); }
one_icon() { # one_icon [KIND]: one icon of the program, of that kind (sni, xembed) if named
    case ${1:-} in
    sni) [ "$(sni_icons)" = 1 ] && [ "$(xembed_icons)" = 0 ] ;;
    xembed) [ "$(xembed_icons)" = 1 ] && [ "$(sni_icons)" = 0 ] ;;
    *) [ "$(icons)" = 1 ] ;;
    esac
}
# The client's item in the watcher's list whose name is on the bus: a slow watcher
# (GNOME's extension at a busy login) may still list a name that the client has let
# go for a new one, and a host shows, and clicks, only the live one.
live_item() {
    local s
    for s in $(our_items); do
        ${on_session_bus:-} dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:"${s%%/*}" 2>/dev/null |
            grep -q 'boolean true' && { echo "$s"; return 0; }
    done
    return 1
}
item_service() { # the live item, waited for up to 5 s; else the first listed
    local s
    for _ in $(seq 1 50); do
        s=$(live_item) && { echo "$s"; return 0; }
        sleep 0.1
    done
    our_items | head -1
}
activate_item_once() { # one activation, as a host reports the user's click
    local s
    s=$(item_service)
    ${on_session_bus:-} dbus-send --session --type=method_call --dest="${s%%/*}" /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:0 int32:0
}
activate_item() { # two activations, as a host reports a double click
    local s
    s=$(item_service)
    for _ in 1 2; do
        ${on_session_bus:-} dbus-send --session --type=method_call --dest="${s%%/*}" /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:0 int32:0
        # A double click's two halves, a tenth of a second apart.
        sleep 0.1
    done
}
double_click_xembed() {
    local w
    for w in $(shown_xembed); do
        xdotool mousemove --window "$w" 5 5 click --repeat 2 --delay 80 1 && return
    done
}
# Our XEmbed icon shows the tray's own ground around its picture: the pixels in two
# corners of its window are the pixel one to the left of it, in the tray (a square
# of the palette's colour there would differ). Prints what it saw where it fails.
icon_on_ground() { # icon_on_ground WINDOW
    local x y width height picture="$work/ground.png" outside first last
    eval "$(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {print "x=" $4}
        /Absolute upper-left Y/ {print "y=" $4} /Width:/ {print "width=" $2} /Height:/ {print "height=" $2}')"
    [ -n "${x:-}" ] && [ "$x" -gt 0 ] || return 1
    import -window root "$picture" 2>/dev/null || return 1
    pixel() { convert "$picture" -format "%[pixel:p{$1,$2}]" info:; }
    outside=$(pixel $((x - 1)) $((y + height / 2)))
    first=$(pixel "$x" "$y")
    last=$(pixel $((x + width - 1)) $((y + height - 1)))
    [ "$first" = "$outside" ] && [ "$last" = "$outside" ] && return 0
    echo "      the tray $outside beside the icon, its corners $first and $last (${width}x${height})"
    return 1
}
# One icon for a while, not only at one moment.
stays_one_icon() {
    local i
    for i in 1 2 3 4 5 6; do one_icon || return 1; sleep 0.5; done
}
# Which of the client's icons show: its items that the watcher lists, by name, and
# its XEmbed icons mapped in a tray, by window.
shown_icons() {
    our_items
    shown_xembed | sed 's/^/xembed /'
}
# The same one icon for 3 s in a row within 20 s. A host that lists a double of our
# item, drops it and takes ours again as it settles (GNOME's extension, enabled
# late, on a busy machine) may count other than one for a moment, never for good;
# and at a busy login that extension drops each item a second after it took it
# (while it is still reading the item) now and then, and the client offers it
# again under a new name: one icon at every moment, but not yet one to click.
settles_on_one_icon() {
    local i run=0 now last=
    for i in $(seq 1 40); do
        now=$(shown_icons)
        if [ -n "$now" ] && [ "$(echo "$now" | wc -l)" = 1 ] && [ "$now" = "$last" ]; then
            run=$((run + 1))
        else
            run=0
        fi
        last=$now
        [ "$run" -ge 6 ] && return 0
        sleep 0.5
    done
    return 1
}

# A busy login, as a login is: the desktop under test (the test's shell and all it
# started, the X server, the window manager, the panel, the buses and the client)
# and a busy process of its own share one processor's time, a cgroup's CPU quota
# (the cpu controller's cfs quota, or cpu.max where the hierarchy is unified), so
# that the desktop is starved as at a login while the machine's other tests run
# beside it untouched: a loaded row never takes more than one core. Where no cgroup can be made (an ordinary user's
# machine), more busy processes than cores load the whole machine, and the row says
# so. Each busy process ends by itself after two minutes at the latest;
# unload_machine ends them at once and takes the desktop out of the group.
load_pids=() busy_group="" busy_home=""
busy_processes=1
busy_quota_us=100000 busy_period_us=100000
descendants() { # descendants PID: every process below PID
    local p
    for p in $(pgrep -P "$1" 2>/dev/null); do
        echo "$p"
        descendants "$p"
    done
}
desktop_pids() { # the test's shell, what it started, and the session bus it forked
    echo "$$"
    descendants "$$"
    [ -n "${DESKTOP_BUS_PID:-}" ] && echo "$DESKTOP_BUS_PID"
    return 0
}
make_busy_group() {
    local v1=/sys/fs/cgroup/cpu v2=/sys/fs/cgroup name
    name=velnor-busy-$$-$RANDOM
    if [ -w "$v1" ] && [ -e "$v1/cpu.cfs_quota_us" ] && mkdir "$v1/$name" 2>/dev/null; then
        busy_group=$v1/$name
        echo "$busy_period_us" >"$busy_group/cpu.cfs_period_us" &&
            echo "$busy_quota_us" >"$busy_group/cpu.cfs_quota_us" || { rmdir "$busy_group"; busy_group=""; return 1; }
        busy_home=$v1$(awk -F: '$2 == "cpu" || $2 ~ /(^|,)cpu(,|$)/ {print $3; exit}' /proc/$$/cgroup)
    elif [ -w "$v2/cgroup.subtree_control" ] && grep -qw cpu "$v2/cgroup.controllers" 2>/dev/null &&
        mkdir "$v2/$name" 2>/dev/null; then
        busy_group=$v2/$name
        grep -qw cpu "$v2/cgroup.subtree_control" || echo +cpu >"$v2/cgroup.subtree_control" 2>/dev/null
        echo "$busy_quota_us $busy_period_us" >"$busy_group/cpu.max" || { rmdir "$busy_group"; busy_group=""; return 1; }
        busy_home=$v2$(awk -F: '$1 == "0" {print $3; exit}' /proc/$$/cgroup)
    else
        return 1
    fi
    return 0
}
load_machine() {
    local i p
    if make_busy_group; then
        echo "note  a busy login of this desktop's own: a busy process and the desktop share one processor ($busy_group)"
        for p in $(desktop_pids); do echo "$p" >"$busy_group/cgroup.procs" 2>/dev/null; done
        for i in $(seq 1 "$busy_processes"); do
            timeout 120 sh -c 'while :; do :; done' &
            load_pids+=($!)
        done
    else
        echo "note  no cgroup can be made here: $(($(nproc) + 2)) busy processes load the whole machine"
        for i in $(seq 1 $(($(nproc) + 2))); do
            timeout 120 sh -c 'while :; do :; done' &
            load_pids+=($!)
        done
    fi
}
unload_machine() {
    local p
    for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${load_pids[@]}"; do wait "$p" 2>/dev/null; done
    load_pids=()
    [ -n "$busy_group" ] || return 0
    # Everything back where it came from, so that the rest of the test runs free.
    while read -r p; do echo "$p" >"$busy_home/cgroup.procs" 2>/dev/null; done <"$busy_group/cgroup.procs"
    rmdir "$busy_group" 2>/dev/null
    busy_group=""
}

# The demo service on $port, recording into $work; its pid in $service_pid.
start_demo_service() {
    "$service" --port "$port" --record "$work/requests.log" >"$work/service.log" 2>&1 &
    service_pid=$!
    wait_for 5 grep -q listening "$work/service.log" || { echo "demo service did not start"; exit 1; }
}
