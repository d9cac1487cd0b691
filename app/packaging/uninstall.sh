#!/bin/sh
# Velnor Client: removes what install-launcher.sh put into this user's desktop, and
# the folders it made for it, so the home is as it was. The program folder itself,
# with Options.ini, is yours to delete afterwards.
set -eu
# An exported CDPATH makes cd print the folder it went to, into $(...) below.
unset CDPATH
id=org.velnor.Client
# The XDG rules ignore a value that is not an absolute path.
case ${XDG_DATA_HOME:-} in
/*) data=$XDG_DATA_HOME ;;
*) data=$HOME/.local/share ;;
esac
launcher="$data/applications/$id.desktop"
created=""
[ -f "$launcher" ] && created=$(sed -n 's/^#velnor-created-folder: //p' "$launcher")
rm -f "$launcher" "$data/metainfo/$id.metainfo.xml"
for f in "$data"/icons/hicolor/*/apps/$id.png "$data"/icons/hicolor/scalable/apps/$id.svg; do
    rm -f "$f"
done
# A cache that is there must forget the icon, or it would point at a missing file.
if [ -f "$data/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -f -t "$data/icons/hicolor" 2>/dev/null || true
fi
# The folders the install made, deepest first, where nothing else has moved in.
printf '%s\n' "$created" | sort -r | while IFS= read -r dir; do
    [ -n "$dir" ] && rmdir "$dir" 2>/dev/null || true
done
echo "Removed the launcher, the icons and the metainfo from $data."
case ${XDG_CONFIG_HOME:-} in
/*) config=$XDG_CONFIG_HOME ;;
*) config=$HOME/.config ;;
esac
for autostart in "$config/autostart/Velnor.desktop" "${VELNOR_AUTOSTART_DIR:-/etc/xdg/autostart}/Velnor.desktop"; do
    if [ -e "$autostart" ]; then
        echo "Untick \"Load on startup\" before you delete the folder, or remove $autostart."
    fi
done
