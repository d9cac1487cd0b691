#!/bin/sh
# Velnor Client: removes what install-launcher.sh put into this user's desktop. The
# program folder itself, with Options.ini, is yours to delete afterwards.
set -eu
id=org.velnor.Client
data=${XDG_DATA_HOME:-$HOME/.local/share}
rm -f "$data/applications/$id.desktop" "$data/metainfo/$id.metainfo.xml"
for f in "$data"/icons/hicolor/*/apps/$id.png "$data"/icons/hicolor/scalable/apps/$id.svg; do
    rm -f "$f"
done
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" 2>/dev/null || true
echo "Removed the launcher, the icons and the metainfo from $data."
autostart=${VELNOR_AUTOSTART_DIR:-/etc/xdg/autostart}/Velnor.desktop
if [ -e "$autostart" ]; then
    echo "Untick \"Load on startup\" before you delete the folder, or remove $autostart (as root)."
fi
