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

launcher() { # launcher EXEC ICON
    cat <<ENTRY
[Desktop Entry]
Type=Application
Name=Velnor Client
GenericName=Dynamic DNS client
Comment=Keeps a dynamic DNS name up to date
Exec=$1
Icon=$2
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
icon=$(printf '%s' "$home/share/icons/hicolor/256x256/apps/$id.png" | sed 's/\\/\\\\/g')
launcher "$(exec_value "$home/velnor")" "$icon" >"$folder/share/applications/$id.desktop"
[ "$mode" = --folder-only ] && exit 0

data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/metainfo"
launcher "$(exec_value "$folder/velnor")" "$id" >"$data/applications/$id.desktop"
cp -R "$folder/share/icons" "$data/"
cp "$folder/share/metainfo/$id.metainfo.xml" "$data/metainfo/"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
echo "Velnor Client is in your menu: $data/applications/$id.desktop"
