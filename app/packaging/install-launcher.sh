#!/bin/sh
# Velnor Client: puts the launcher, the icons and the metainfo of this program
# folder where the desktop finds them for the current user, with the launcher
# naming this folder's program.
#   ./install-launcher.sh               for this user (~/.local/share)
#   ./install-launcher.sh --folder-only [FOLDER]
#                                        only rewrites this folder's own launcher, for
#                                        a program that will run from FOLDER
#   ./install-launcher.sh --template     the folder's launcher before it has a place
set -eu
# An exported CDPATH makes cd print the folder it went to, into $(...) below.
unset CDPATH
folder=$(cd "$(dirname "$0")" && pwd)
id=org.velnor.Client
mode=${1:-user}
home=${2:-$folder}

# One Exec argument by the Desktop Entry rules: inside double quotes \ " ` $ take a
# backslash, the string rules double every backslash, "%" is written "%%". GLib
# checks the program before it expands "%%", so such a path starts through nice
# (not env, which would take a path with "=" for a variable).
exec_value() {
    quoted=$(printf '%s' "$1" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')
    case $1 in
    *%*) printf 'nice -n 0 "%s"' "$quoted" ;;
    *) printf '"%s"' "$quoted" ;;
    esac
}

launcher() { # launcher EXEC ICON [TRYEXEC]
    cat <<ENTRY
[Desktop Entry]
Type=Application
Name=Velnor Client
GenericName=Dynamic DNS client
Comment=Keeps a dynamic DNS name up to date
Exec=$1
${3:+TryExec=$3
}Icon=$2
Terminal=false
Categories=Network;
StartupWMClass=velnor
ENTRY
}

case $folder$home in
*[[:cntrl:]]*)
    echo "install-launcher.sh: the folder's name holds a control character; no launcher can name it" >&2
    exit 1
    ;;
esac

mkdir -p "$folder/share/applications"
case $mode in
--template)
    launcher velnor "$id" >"$folder/share/applications/$id.desktop"
    exit 0
    ;;
esac
# A plain string value: only the backslash has an escape of its own.
plain() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
icon=$(plain "$home/share/icons/hicolor/256x256/apps/$id.png")
# TryExec: a menu passes the entry over once the program folder is gone.
launcher "$(exec_value "$home/velnor")" "$icon" "$(plain "$home/velnor")" >"$folder/share/applications/$id.desktop"
[ "$mode" = --folder-only ] && exit 0

# The XDG rules ignore a value that is not an absolute path.
case ${XDG_DATA_HOME:-} in
/*) data=$XDG_DATA_HOME ;;
*) data=$HOME/.local/share ;;
esac
# The folders that are not there yet are noted in the launcher, so that uninstall.sh
# removes exactly those and leaves the home as it found it.
menu="$data/applications/$id.desktop"
# An earlier install's notes stay: those folders are still the install's own.
created=$(sed -n 's/^#velnor-created-folder: .*/&/p' "$menu" 2>/dev/null || true)
[ -n "$created" ] && created="$created
"
make_folder() {
    [ -d "$1" ] && return 0
    make_folder "$(dirname "$1")"
    mkdir "$1"
    created="$created#velnor-created-folder: $1
"
}
make_folder "$data/applications"
make_folder "$data/metainfo"
for icon in "$folder"/share/icons/hicolor/*/apps/$id.*; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    make_folder "$data/icons/hicolor/$size/apps"
    cp "$icon" "$data/icons/hicolor/$size/apps/"
done
cp "$folder/share/metainfo/$id.metainfo.xml" "$data/metainfo/"
{
    launcher "$(exec_value "$folder/velnor")" "$id" "$(plain "$folder/velnor")"
    printf '%s' "$created"
} >"$menu"
# No cache is made where there was none (a missing one costs a folder scan; a stale
# one hides icons that others add later); one that is there already learns ours.
if [ -f "$data/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -f -t "$data/icons/hicolor" 2>/dev/null || true
fi
echo "Velnor Client is in your menu: $menu"
