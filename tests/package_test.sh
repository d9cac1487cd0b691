#!/usr/bin/env bash
# The release archive as a user meets it: cpack builds it, it unpacks into a
# temporary home, install-launcher.sh puts it into that home's menu, and the
# program starts from the unpacked folder on an Xvfb desktop with its icon.
#   package_test.sh SOURCE_DIR WORK_BUILD_DIR SERVICE PORT SCREENSHOT_DIR
# The archive's program is built against the loopback demo service, so that
# starting it reaches nothing else.
set -uo pipefail
source_dir=$1 build=$2 service=$3 port=$4 shots=$5
. "$source_dir/scripts/desktop.sh"

# shellcheck source=desktop/common.sh
. "$source_dir/tests/desktop/common.sh"
id=org.velnor.Client
home=$(mktemp -d)
# The session's own runtime folder, outside the home, as a login gives one.
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
cleanup() {
    [ -n "${client:-}" ] && kill -9 "$client" 2>/dev/null
    [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
    stop_desktop
    rm -rf "$home" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
mkdir -p "$shots"

# Its machine-wide autostart folder is one that is not there, so that the user's
# own, in the temporary home, serves.
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=OFF \
    -DVELNOR_UPDATE_HOST=127.0.0.1 -DVELNOR_UPDATE_PORT="$port" \
    -DVELNOR_AUTOSTART_DIR="$home/no-machine-autostart" >/dev/null || exit 1
cmake --build "$build" --target velnor >/dev/null || exit 1
(cd "$build" && cpack >/dev/null) || exit 1
archive=$(ls "$build"/velnor-*-linux-*.tar.gz | head -1)
check "cpack made the archive" test -f "$archive"

# The README's archive steps, word for word, on a fresh account, in the folder that
# holds the archive.
listing() { (cd "$home" && find . -path ./Programs -prune -o -path ./logs -prune -o -print | sort); }
listing >"$build/home-before.txt"
steps=$(sed -n '/^### From the release archive/,/^[^ ].*[^:]$/p' "$source_dir/README.md" | sed -n 's/^    //p')
check "the README gives the archive steps" grep -q 'tar -xzf' <<<"$steps"
name=$(basename "$archive")
check "the README names the archive as cpack does ($name)" grep -qF "$name" <<<"$steps"
(cd "$(dirname "$archive")" && HOME="$home" XDG_DATA_HOME="" bash -e -c "$steps") >"$build/readme-steps.log" 2>&1
check "the README's steps work verbatim on a fresh account" test $? = 0
folder=$home/Programs/velnor
check "it unpacks into one program folder without a version in its name" \
    test "$(ls "$home/Programs")" = velnor -a -x "$folder/velnor"
check "the folder's programs are the program and its two scripts" \
    test "$(cd "$folder" && find . -type f -perm -u+x | sort | tr '\n' ' ')" = "./install-launcher.sh ./uninstall.sh ./velnor "
check "and it holds no library of its own" test -z "$(find "$folder" -name '*.so*')"
check "no unpacked file names the build folder" bash -c "! grep -rlF '$build' '$folder'"
check "the manual page is in the folder" test -f "$folder/share/man/man1/velnor.1"
check "man finds it with the folder on PATH" bash -c "PATH='$folder:$PATH' man -w velnor | grep -qF '$folder/share/man/man1/velnor.1'"
check "man renders it without a warning" bash -c "[ -z \"\$(MANWIDTH=80 man --warnings -l '$folder/share/man/man1/velnor.1' 2>&1 >/dev/null)\" ]"
check "--version answers without a display" bash -c "env -u DISPLAY -u WAYLAND_DISPLAY '$folder/velnor' --version | grep -qx 'Velnor Client [0-9.]*'"
check "--help answers without a display" bash -c "env -u DISPLAY -u WAYLAND_DISPLAY '$folder/velnor' -h | grep -q '^Usage: velnor'"
check "and neither writes a file" test ! -e "$folder/Options.ini"
for size in $(grep -v '^#' "$source_dir/app/icons/sizes.txt"); do
    check "the ${size}px icon sits in the hicolor layout" \
        bash -c "file '$folder/share/icons/hicolor/${size}x${size}/apps/$id.png' | grep -q '$size x $size'"
done
check "the scalable icon sits in the hicolor layout" test -f "$folder/share/icons/hicolor/scalable/apps/$id.svg"
check "the archive's launcher validates" desktop-file-validate "$folder/share/applications/$id.desktop"
check "the metainfo validates" appstreamcli validate --no-net "$folder/share/metainfo/$id.metainfo.xml"
check "the licence is there" grep -q 'MIT License' "$folder/LICENSE"
check "the program is stripped" bash -c "! file '$folder/velnor' | grep -q 'not stripped'"

menu="$home/.local/share/applications/$id.desktop"
check "install-launcher.sh puts the launcher into the menu" test -f "$menu"
check "the menu's launcher validates" desktop-file-validate "$menu"
check "the menu's launcher names the unpacked program" grep -qxF "Exec=\"$folder/velnor\"" "$menu"
check "and names it in TryExec" grep -qxF "TryExec=$folder/velnor" "$menu"
check "the icons are in the home's theme" test -f "$home/.local/share/icons/hicolor/256x256/apps/$id.png"
check "the metainfo is in the home" test -f "$home/.local/share/metainfo/$id.metainfo.xml"
check "the folder's own launcher now names it too" grep -qxF "Exec=\"$folder/velnor\"" "$folder/share/applications/$id.desktop"
check "no icon cache is made where there was none" test ! -e "$home/.local/share/icons/hicolor/icon-theme.cache"
check "no menu cache either" test ! -e "$home/.local/share/applications/mimeinfo.cache"

start_desktop
mkdir -p "$home/logs"
"$service" --port "$port" --record "$home/logs/requests.log" >"$home/logs/service.log" 2>&1 &
service_pid=$!
wait_for 5 grep -q listening "$home/logs/service.log"
# Settings as a user leaves them: a name, and "Load on startup" ticked.
printf '[VELNOR]\r\nUser Name=upgrade\r\nAutoRun=1\r\n' >"$folder/Options.ini"
HOME="$home" "$folder/velnor" >"$home/logs/client.log" 2>&1 &
client=$!
wait_for 10 has_window
wid=$(window_id)
check "the unpacked program shows its window" test -n "$wid"
check "and reaches the service" wait_for 10 grep -q '^POST /opdat' "$home/logs/requests.log"
icons=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
check "the window shows the program icon ($icons)" bash -c "grep -q 'Icon (32 x 32)' <<<'$icons'"
check "its WM_CLASS matches the launcher's StartupWMClass" bash -c "xprop -id '$wid' WM_CLASS | grep -q '\"velnor\"'"
sleep 1
import -window root "$shots/archive-started.png" 2>/dev/null
kill -TERM "$client"; wait "$client"; code=$?; client=""
check "it ends with 0 (got $code)" test "$code" = 0
entry=$home/.config/autostart/Velnor.desktop
check "Load on startup wrote the user's own autostart entry" test -f "$entry"
check "the entry names the folder's program" grep -qxF "Exec=\"$folder/velnor\"" "$entry"

# A newer archive unpacked over the folder, as the README says to upgrade.
cp -p "$folder/Options.ini" "$build/options-before-upgrade.ini"
touch -d '2000-01-01' "$folder/velnor"
tar -xzf "$archive" -C "$home/Programs"
check "the upgrade replaced the program" test "$(stat -c %Y "$folder/velnor")" -gt 1000000000
check "the upgrade keeps Options.ini byte for byte" cmp "$folder/Options.ini" "$build/options-before-upgrade.ini"
check "the menu's launcher still names a program that is there" \
    bash -c "grep -qxF 'Exec=\"$folder/velnor\"' '$menu' && [ -x '$folder/velnor' ]"
check "the menu's launcher still validates" desktop-file-validate "$menu"
check "the autostart entry still names a program that is there" \
    bash -c "grep -qxF 'TryExec=$folder/velnor' '$entry' && [ -x '$folder/velnor' ]"
check "the autostart entry still validates" desktop-file-validate "$entry"
: >"$home/logs/requests.log"
HOME="$home" "$folder/velnor" >"$home/logs/client-upgraded.log" 2>&1 &
client=$!
check "the upgraded program sends the kept name" wait_for 10 grep -q '^POST /opdat?name=upgrade&' "$home/logs/requests.log"
kill -TERM "$client"; wait "$client"; code=$?; client=""
check "the upgraded program ends with 0 (got $code)" test "$code" = 0
# The user's autostart folder is the user's: the test takes away what it made there.
rm -f "$entry"
rmdir "$home/.config/autostart" "$home/.config"

HOME="$home" XDG_DATA_HOME="" sh "$folder/uninstall.sh" >/dev/null
check "uninstall.sh takes the launcher out of the menu" test ! -e "$menu"
check "and the icons" test ! -e "$home/.local/share/icons/hicolor/256x256/apps/$id.png"
listing >"$build/home-after.txt"
check "the home is as it was before the install" diff "$build/home-before.txt" "$build/home-after.txt"

# A home that already keeps an icon cache: ours goes into it and out again, and an
# icon that another program adds afterwards is in it once that program refreshes it.
mkdir -p "$home/.local/share/icons/hicolor/48x48/apps"
cp "$folder/share/icons/hicolor/48x48/apps/$id.png" "$home/.local/share/icons/hicolor/48x48/apps/other.png"
gtk-update-icon-cache -q -f -t "$home/.local/share/icons/hicolor"
HOME="$home" XDG_DATA_HOME="" sh "$folder/install-launcher.sh" >/dev/null
check "an icon cache that is there learns our icon" grep -qa "$id" "$home/.local/share/icons/hicolor/icon-theme.cache"
HOME="$home" XDG_DATA_HOME="" sh "$folder/uninstall.sh" >/dev/null
check "and forgets it at the uninstall" bash -c "! grep -qa '$id' '$home/.local/share/icons/hicolor/icon-theme.cache'"
check "the other program's icon stays" grep -qa other "$home/.local/share/icons/hicolor/icon-theme.cache"
check "the folders that were there stay" test -d "$home/.local/share/icons/hicolor/48x48/apps"

# An exported CDPATH and a relative XDG_DATA_HOME, which the XDG rules say to ignore.
# Started by a relative path, which cd looks up along CDPATH (and then prints).
(cd "$home/Programs" && HOME="$home" CDPATH="$home/Programs" XDG_DATA_HOME=rel/data sh velnor/install-launcher.sh) \
    >"$build/cdpath.log" 2>&1
check "install-launcher.sh works with CDPATH exported" test $? = 0
check "a relative XDG_DATA_HOME is ignored: the launcher goes into ~/.local/share" test -f "$menu"
check "and nothing is written under the relative path" test ! -e "$home/Programs/rel"
check "the launcher still names the program" grep -qxF "Exec=\"$folder/velnor\"" "$menu"
(cd "$home/Programs" && HOME="$home" CDPATH="$home/Programs" XDG_DATA_HOME=rel/data sh velnor/uninstall.sh) \
    >>"$build/cdpath.log" 2>&1
rc=$?
check "uninstall.sh works the same way (got $rc)" bash -c "[ $rc = 0 ] && [ ! -e '$menu' ] && [ ! -e '$home/Programs/rel' ]"

work=$home/logs
summary
