#!/usr/bin/env bash
# The program as a user meets it: on an Xvfb display with the IceWM desktop, run from
# a folder of its own against the demo service, driven with xdotool.
#   desktop_test.sh PROGRAM SERVICE PORT AUTOSTART_DIR SCREENSHOT_DIR
set -uo pipefail
program=$1 service=$2 port=$3 autostart=$4 shots=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/desktop.sh
. "$here/../../scripts/desktop.sh"

# shellcheck source=common.sh
. "$here/common.sh"

# A sample password that CI looks for in every log afterwards; it must be in none.
sample_password=S4mple-Pa55
begin_test "$program"
mkdir -p "$shots" "$autostart"
rm -f "$autostart/Velnor.desktop"
at_end 'rm -rf "$autostart"'

start_desktop
start_demo_service

"$work/app/velnor" >"$work/client.log" 2>&1 &
client=$!

wait_for 10 found_window
check "the window appears" test -n "$wid"
check "the first activation reaches the service" wait_for 10 have_requests 1
shot 01-started

check "caption is exactly 'Velnor Client'" \
    test "$(xprop -id "$wid" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Velnor Client"'
geometry=$(xwininfo -id "$wid")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
# 263 x 190 below the menu bar, scaled by the text height: Qt's general font here
# is 9 points, 14 or 15 pixels high.
check "client width is 263 scaled ($width)" test "$width" -ge 243 -a "$width" -le 310
check "client height is 190 scaled plus the menu bar ($height)" test "$height" -ge 190 -a "$height" -le 260
icons=$(xprop -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
check "the window carries the program icon in 16 and 32 pixels ($icons)" \
    bash -c "grep -q 'Icon (16 x 16)' <<<'$icons' && grep -q 'Icon (32 x 32)' <<<'$icons'"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
check "the window cannot be resized" bash -c "grep -q 'minimum size: $width by $height' <<<'$hints' && grep -q 'maximum size: $width by $height' <<<'$hints'"

first=$(sed -n '1,/^\r$/p' "$work/requests.log")
expected=$(printf 'POST /opdat?name=&pw=.&silent=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\nAccept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\nContent-type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r')
check "the request is exact to the byte" test "$first" = "$expected"

# Typing a user name saves the five lines about a second later.
xdotool windowactivate --sync "$wid" 2>/dev/null
wait_for 5 focused
xdotool type --delay 30 "demo-user"
xdotool key Tab
xdotool type --delay 30 "$sample_password"
check "Options.ini appears after typing" wait_for 5 test -f "$work/app/Options.ini"
scrambled=$(perl -e 'print join "", map { chr(ord($_) ^ 0xF6) } split //, $ARGV[0]' "$sample_password")
printf '[VELNOR]\r\nUser Name=demo-user\r\nPassWord=%s\r\nMinimize=0\r\nAutoRun=0\r\n' "$scrambled" >"$work/typed.ini"
check "Options.ini holds exactly the five lines" wait_for 5 cmp -s "$work/app/Options.ini" "$work/typed.ini"
check "Options.ini is the owner's alone" test "$(stat -c %a "$work/app/Options.ini")" = 600

# File > Update sends the name.
before=$(requests)
open_file_menu
xdotool key Down Return
check "File > Update reaches the service" wait_for 5 have_requests $((before + 1))
check "the update carries the typed name and password" grep -q "^POST /opdat?name=demo-user&pw=$sample_password.&silent=1 HTTP/1.0" "$work/requests.log"
# A moment for the reply's status to reach the screen, for the picture only.
sleep 0.5
shot 02-updated

# Alt+F in the password edit opens File and types nothing: the password and the
# file stay as they are.
saved=$(cat "$work/app/Options.ini")
xdotool mousemove --window "$wid" 190 $((height - 190 * width / 263 + 42 * width / 263)) click 1
wait_for 5 focused
windows_before=$(visible_windows)
xdotool key alt+f
check "Alt+F opens File" wait_for 5 menu_opened "$windows_before"
shot 02a-alt-f
# Its first item is active: Enter runs Update.
before=$(requests)
xdotool key Return
check "Alt+F, then Enter, runs Update" wait_for 5 have_requests $((before + 1))
# Longer than the save's countdown: a save that should not come would have come.
sleep 1.5
check "Alt+F in the password edit changes neither the password nor the file" test "$(cat "$work/app/Options.ini")" = "$saved"

# Alt+H, then A, opens About; the box is centred on the screen, not on the work area.
press_menu h
xdotool key a
# The frame, what the window manager drew around the box, within 30 pixels of the
# screen's centre: the box is centred again once the frame is there.
about_centred() {
    local frame
    frame=$(xwininfo -id "$about" -frame 2>/dev/null)
    fx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$frame") fy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$frame")
    fw=$(awk '/Width:/ {print $2}' <<<"$frame") fh=$(awk '/Height:/ {print $2}' <<<"$frame")
    local d=$(((${fx:-0} + ${fw:-0} / 2) - 512)) e=$(((${fy:-0} + ${fh:-0} / 2) - 384))
    [ "${d#-}" -le 30 ] && [ "${e#-}" -le 30 ]
}
if wait_for 5 has_about; then
    about=$(about_box)
    wait_for 5 about_centred
    shot 02c-about
    check "About is centred on the screen (frame ${fx},${fy} ${fw}x${fh})" about_centred
    xdotool key Escape
    wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Information\$' >/dev/null 2>&1"
else
    check "Alt+H, Down, Return opens About" false
fi

# A paste with a line break keeps its first line: the file keeps its five lines.
if command -v xclip >/dev/null; then
    printf 'pasted\nMinimize=1\r\nAutoRun=1\n' | xclip -selection clipboard &
    wait_for 5 bash -c "xclip -o -selection clipboard 2>/dev/null | grep -q pasted"
    xdotool mousemove --window "$wid" 60 $((height - 190 * width / 263 + 42 * width / 263)) click 1
    wait_for 5 focused
    xdotool key ctrl+a ctrl+v
    printf '[VELNOR]\r\nUser Name=pasted\r\nPassWord=%s\r\nMinimize=0\r\nAutoRun=0\r\n' "$scrambled" >"$work/pasted.ini"
    check "a pasted line break does not reach Options.ini" wait_for 5 cmp -s "$work/app/Options.ini" "$work/pasted.ini"
    shot 02b-pasted
    pkill -x xclip 2>/dev/null
fi

# Load on startup: the entry follows the box about a second later.
scale_x=$((width * 100 / 263))
box_x=$((140 * scale_x / 100)) box_y=$((height - 190 * scale_x / 100 + 64 * scale_x / 100))
xdotool mousemove --window "$wid" "$box_x" "$box_y" click 1
check "ticking 'Load on startup' writes the autostart entry" wait_for 5 test -f "$autostart/Velnor.desktop"
check "the entry names velnor in the program's folder" grep -qx "Exec=\"$work/app/velnor\"" "$autostart/Velnor.desktop"
if command -v desktop-file-validate >/dev/null; then
    check "the entry validates" desktop-file-validate "$autostart/Velnor.desktop"
fi
shot 03-autostart-ticked
xdotool mousemove --window "$wid" "$box_x" "$box_y" click 1
check "clearing it removes the entry" wait_for 5 test ! -f "$autostart/Velnor.desktop"

# Minimise hides to the tray; a single click does nothing; a double click restores.
tray=$(tray_icon)
check "the tray icon is there" test -n "$tray"
xdotool windowminimize "$wid"
check "minimise hides it to the tray" wait_for 5 in_tray "$wid" xembed
check "minimise removes the taskbar entry" wait_for 5 not_listed "$wid"
shot 04-in-tray
xdotool mousemove --window "$tray" 10 10 click 1
# Longer than a double click's interval: a restore that should not come would have.
sleep 1
check "a single click leaves it in the tray" in_tray "$wid" xembed
xdotool mousemove --window "$tray" 10 10 click --repeat 2 --delay 80 1
check "a double click restores the window" wait_for 5 on_screen "$wid"
check "the taskbar entry is back" wait_for 5 listed "$wid"
shot 05-restored
xdotool windowminimize "$wid"
check "minimised again: in the tray" wait_for 5 in_tray "$wid" xembed
xdotool mousemove --window "$tray" 10 10 click --repeat 2 --delay 80 3
check "a right double click restores it too" wait_for 5 on_screen "$wid"

# File > Exit ends with 0 and takes the tray icon along.
open_file_menu
xdotool key Down Down Return
exit_code_of_client
check "File > Exit ends the program with 0 (got $code)" test "$code" = 0
check "the tray icon is gone" wait_for 5 bash -c "! xwininfo -root -tree | grep -q '\"velnor\": (\"velnor\" \"velnor\")'"

# A copy under another name still registers "velnor"; SIGTERM exits cleanly and saves.
cp "$program" "$work/app/renamed"
# It starts minimised: shown, hidden to the tray at once, and the first cycle runs.
printf '[VELNOR]\r\nUser Name=demo-user\r\nMinimize=1\r\nAutoRun=1\r\n' >"$work/app/Options.ini"
before=$(requests)
"$work/app/renamed" >"$work/client2.log" 2>&1 &
client=$!
check "a renamed copy writes the entry at start" wait_for 10 test -f "$autostart/Velnor.desktop"
check "the entry still names velnor" grep -qx "Exec=\"$work/app/velnor\"" "$autostart/Velnor.desktop"
wait_for 10 found_window
check "Start Minimized: the first cycle runs" wait_for 10 have_requests $((before + 1))
check "Start Minimized: the window goes to the tray" wait_for 5 in_tray "$wid" xembed
check "Start Minimized: the tray icon is there" wait_for 5 has_tray
shot 06-started-minimized
# What the start loaded is saved a second later (the countdown of its change), in
# the five lines.
wait_for 5 grep -q '^PassWord=' "$work/app/Options.ini"
# A change that the countdown has not saved yet is saved on the way out: a name typed
# a key at a time (each key starts the countdown anew), and SIGTERM after the last.
xdotool mousemove --window "$(tray_icon)" 10 10 click --repeat 2 --delay 80 1
check "the renamed copy comes back from the tray" wait_for 5 on_screen "$wid"
xdotool mousemove --window "$wid" 60 $((height - 190 * width / 263 + 42 * width / 263)) click 1
wait_for 5 focused
xdotool key ctrl+a
xdotool type --delay 150 way-out-1
check "the countdown has not saved the typed name yet" grep -q $'^User Name=demo-user\r$' "$work/app/Options.ini"
kill -TERM "$client"
exit_code_of_client
check "SIGTERM ends the program with 0 (got $code)" test "$code" = 0
# The keys before the last are surely taken before the signal; the last may not be.
check "the typed name was saved on the way out ($(grep -a '^User Name=' "$work/app/Options.ini" | tr -d '\r'))" \
    grep -q '^User Name=way-out' "$work/app/Options.ini"
check "and the rest of the options with it" grep -q $'^AutoRun=1\r$' "$work/app/Options.ini"
check "the password never reached the service's console" bash -c "! grep -q 'pw=[^*&]' '$work/service.log'"
check "the password is in no log and not in the clear in Options.ini" \
    bash -c "! grep -q -- '$sample_password' '$work/client.log' '$work/client2.log' '$work/service.log' '$work/app/Options.ini'"

# An end that nobody watches always ends: a signal with an unwritable Options.ini
# (a folder in its place) still exits with 0, and the message goes to stderr.
mkdir -p "$work/stuck"
cp "$program" "$work/stuck/velnor"
mkdir "$work/stuck/Options.ini"
for sig in TERM HUP INT; do
    before=$(requests)
    # A job started with & has SIGINT ignored; perl gives it its default back.
    perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' "$work/stuck/velnor" >"$work/stuck-$sig.log" 2>&1 &
    client=$!
    wait_for 10 have_requests $((before + 1))
    kill -"$sig" "$client"
    exit_code_of_client
    check "SIG$sig with a failing save ends with 0 (got $code)" test "$code" = 0
    check "SIG$sig: the failure went to stderr" grep -q "Unable to write to $work/stuck/Options.ini." "$work/stuck-$sig.log"
done
# Started with SIGHUP ignored (nohup), it stays ignored.
before=$(requests)
(trap '' HUP; exec "$work/stuck/velnor") >"$work/stuck-nohup.log" 2>&1 &
client=$!
wait_for 10 have_requests $((before + 1))
kill -HUP "$client"
# Long enough for an end that should not come to show.
sleep 1
check "an inherited ignored SIGHUP stays ignored" kill -0 "$client"
kill -TERM "$client"
exit_code_of_client
check "and SIGTERM still ends it (got $code)" test "$code" = 0

# A program folder whose name is not UTF-8 keeps its own options, and nothing is
# opened at the root of the file system.
latin=$(printf '%s/caf\xe9' "$work")
mkdir -p "$latin"
cp "$program" "$latin/velnor"
printf '[VELNOR]\r\nUser Name=latin-user\r\nAutoRun=1\r\n' >"$latin/Options.ini"
printf '[Desktop Entry]\nType=Application\nName=Earlier\nExec=true\n' >"$autostart/Velnor.desktop"
root_had_options=no; [ -e /Options.ini ] && root_had_options=yes
before=$(requests)
"$latin/velnor" >"$work/latin.log" 2>&1 &
client=$!
check "a Latin-1 folder: the stored name reaches the service" wait_for 10 grep -q '^POST /opdat?name=latin-user&' "$work/requests.log"
# Longer than the save's countdown: a write that should not come would have come.
sleep 1.5
kill -TERM "$client"
exit_code_of_client
check "a Latin-1 folder: it ends with 0 (got $code)" test "$code" = 0
check "a Latin-1 folder: the options stay in the folder" grep -q $'^User Name=latin-user\r$' "$latin/Options.ini"
check "a Latin-1 folder: no Options.ini at the root" test "$root_had_options" = yes -o ! -e /Options.ini
check "a Latin-1 folder: the earlier autostart entry is left alone" grep -q '^Name=Earlier$' "$autostart/Velnor.desktop"

# The desktop's own switch: the user unticked the program in Xfce's or LXQt's
# settings tool, which wrote Hidden=true into the user's entry. A start with
# "Load on startup" in Options.ini takes that word: the entry stays hidden, the
# machine-wide one goes, and Options.ini says AutoRun=0.
user_entry=$XDG_CONFIG_HOME/autostart/Velnor.desktop
for tool in xfce lxqt; do
    mkdir -p "$XDG_CONFIG_HOME/autostart"
    sed "s|@FOLDER@|$work/app/|g" "$here/../data/autostart/$tool-hidden.desktop" >"$user_entry"
    cp "$user_entry" "$work/hidden.desktop"
    printf '[VELNOR]\r\nUser Name=switched-off\r\nAutoRun=1\r\n' >"$work/app/Options.ini"
    start_client "switched-off-$tool.log"
    check "$tool's switch: the first request comes" wait_for 10 have_requests $((before + 1))
    check "$tool's switch: Options.ini says AutoRun=0" wait_for 5 grep -q $'^AutoRun=0\r$' "$work/app/Options.ini"
    check "$tool's switch: the user's entry stays as the tool left it" cmp -s "$user_entry" "$work/hidden.desktop"
    check "$tool's switch: no machine-wide entry starts it" test ! -e "$autostart/Velnor.desktop"
    kill -TERM "$client"
    exit_code_of_client
    check "$tool's switch: it ends with 0 (got $code), the entry still hidden" \
        bash -c "[ $code = 0 ] && cmp -s '$user_entry' '$work/hidden.desktop'"
done
rm -f "$user_entry"

summary
