#!/usr/bin/env bash
# uninstall.sh as an ordinary user meets it: it takes away this folder's launcher and
# autostart entry however the folder or the script was reached (through a symlinked
# folder above it, through a symlink to the script), and an older folder's script
# leaves the launcher, icons and metainfo that a newer folder put into the menu,
# saying why.
#   uninstall_test.sh PROGRAM SERVICE PORT BUILD_DIR
set -uo pipefail
program=$1 build=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop/common.sh
. "$here/desktop/common.sh"
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
id=org.velnor.Client

# A throwaway user with a home of its own where the shell is root; the shell's own
# user elsewhere.
if [ "$(id -u)" = 0 ]; then
    uid=$((61000 + RANDOM % 3000))
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
    user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
else
    uid=$(id -u)
    user=()
fi
# A command as that user; no function, so that a command sent to the background is
# the command itself, which a signal reaches.
as_user() { "${user[@]}" env HOME="$home" "$@"; }
home=$work/home
real=$work/real
mkdir -p "$home/bin" "$real"
# The program folder, with the program of this test's build (it talks to loopback).
cmake --install "$build" --prefix "$real/velnor" >/dev/null || exit 1
cp "$program" "$real/velnor/velnor"
cp -r "$real/velnor" "$real/velnor-newer"
chown -R "$uid:$uid" "$home" "$real" 2>/dev/null
chmod 700 "$home"
# The folder reached through a symlinked folder above it, as ~/Programs often is.
as_user ln -s "$real" "$home/Programs"

menu=$home/.local/share/applications/$id.desktop
entry=$home/.config/autostart/Velnor.desktop
icon=$home/.local/share/icons/hicolor/256x256/apps/$id.png
metainfo=$home/.local/share/metainfo/$id.metainfo.xml
# The folder in the menu, and "Load on startup" ticked by the program itself, which
# names its real path in the entry.
installed() { # installed FOLDER: its launcher in the menu and its autostart entry
    as_user env -u XDG_DATA_HOME sh "$1/install-launcher.sh" >/dev/null
    printf '[VELNOR]\r\nAutoRun=1\r\n' | as_user tee "$1/Options.ini" >/dev/null
    "${user[@]}" env -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" \
        QT_QPA_PLATFORM=offscreen "$1/velnor" >"$work/client.log" 2>&1 &
    client=$!
    wait_for 10 test -f "$entry"
    kill -TERM "$client"
    exit_code_of_client
    check "$1: the program wrote the entry and ended with 0 (got $code)" test -f "$entry" -a "$code" = 0
}
uninstalled() { # uninstalled SCRIPT: runs it as the user, its words in $said
    said=$(as_user env -u XDG_DATA_HOME -u XDG_CONFIG_HOME sh "$1" 2>&1)
}

# ---- the folder reached through a symlinked folder above it ----
installed "$home/Programs/velnor"
check "the entry names the program's real path" grep -qxF "TryExec=$real/velnor/velnor" "$entry"
check "the launcher names the folder as it was reached" grep -qxF "TryExec=$home/Programs/velnor/velnor" "$menu"
uninstalled "$home/Programs/velnor/uninstall.sh"
check "through a symlinked parent: the autostart entry goes ($said)" test ! -e "$entry"
check "through a symlinked parent: the launcher goes" test ! -e "$menu"
check "through a symlinked parent: the icons and the metainfo go" test ! -e "$icon" -a ! -e "$metainfo"

# ---- the script run through a symlink to it ----
installed "$home/Programs/velnor"
as_user ln -s "$home/Programs/velnor/uninstall.sh" "$home/bin/velnor-uninstall"
uninstalled "$home/bin/velnor-uninstall"
check "through a symlink to the script: the autostart entry goes ($said)" test ! -e "$entry"
check "through a symlink to the script: the launcher goes" test ! -e "$menu"

# ---- an older folder's script, once a newer folder is in the menu ----
installed "$home/Programs/velnor-newer"
uninstalled "$home/Programs/velnor/uninstall.sh"
check "the older folder's script leaves the newer folder's launcher" \
    grep -qxF "TryExec=$home/Programs/velnor-newer/velnor" "$menu"
check "  and the icons and the metainfo" test -e "$icon" -a -e "$metainfo"
check "  and the newer folder's autostart entry" grep -qxF "TryExec=$real/velnor-newer/velnor" "$entry"
says_what_it_left() { grep -qF 'Left the launcher' <<<"$said" && grep -qF 'velnor-newer/velnor' <<<"$said"; }
check "  and says what it left and why ($said)" says_what_it_left
uninstalled "$home/Programs/velnor-newer/uninstall.sh"
check "the newer folder's own script takes them ($said)" test ! -e "$menu" -a ! -e "$entry" -a ! -e "$icon"

# ---- the desktop's switch, read as the program reads it (one table for both) ----
# Each entry names this folder's program; one switched off stays, the others go.
cases=$work/switches
mkdir -p "$cases"
awk -v dir="$cases" -v folder="$real/velnor/" '
    /^== / { n++; file = dir "/" n; print substr($0, 4) > (file ".what"); next }
    n { line = $0; gsub(/@FOLDER@/, folder, line); print line > file }' \
    "$here/data/autostart/switches.txt"
as_user mkdir -p "$(dirname "$entry")"
for what_file in "$cases"/*.what; do
    what=$(cat "$what_file")
    as_user tee "$entry" <"${what_file%.what}" >/dev/null
    uninstalled "$real/velnor/uninstall.sh"
    case $what in
    off:*) check "the switch, $what: the entry stays, and it says why ($said)" \
        sh -c 'test -e "$1" && printf %s "$2" | grep -qF "switches the program off"' _ "$entry" "$said" ;;
    *) check "the switch, $what: the entry goes ($said)" test ! -e "$entry" ;;
    esac
    as_user rm -f "$entry"
done
check "the switch: every case of the table was read" test "$(ls "$cases"/*.what | wc -l)" -ge 10

# ---- a FIFO at the entry's place holds nothing ----
as_user mkfifo "$entry"
said=$(timeout 10 "${user[@]}" env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" sh "$real/velnor/uninstall.sh" 2>&1)
check "a FIFO at the entry's place: the script ends at once and leaves it ($said)" \
    sh -c 'test $1 = 0 && test -p "$2"' _ $? "$entry"
as_user rm -f "$entry"

summary
