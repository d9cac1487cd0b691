#!/usr/bin/env bash
# Installs the Debian 12 packages that a purpose needs; only what is missing, so a
# prepared machine goes straight on.
#   scripts/install-deps.sh [build] [look] [desktop] [test] [bench] [fuzz] [format]
#     build    compiling the program (the default)
#     look     the desktop's own font and colours on the GTK desktops (Qt's GTK theme)
#     desktop  an Xvfb desktop with IceWM, for running it without a display
#     test     everything the README's test command needs (build and desktop too)
#     bench    the benchmarks
#     fuzz     the fuzz targets
#     format   the formatting and house checks
set -euo pipefail

build=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    libdbus-1-dev)
look=(qt6-gtk-platformtheme)
desktop=(xvfb xauth icewm xdotool x11-utils imagemagick fonts-dejavu-core fonts-liberation2)
# The desktop matrix: StatusNotifierItem and XEmbed panels (LXQt's, Xfce's, trayer
# under Openbox) on a D-Bus session of their own, a fake watcher (python3-gi),
# Wayland, a screen reader's view through AT-SPI, and the autostart runners (GLib's
# gio, dex) and the sessions that run them at a login (LXQt's, Xfce's with xfwm4);
# MATE's window manager and panel (marco needs the settings daemon's schemas);
# GNOME Shell with the AppIndicator extension; Plasma's window manager (KWin on
# X11) for the walk; iproute2 for the network namespace;
# gdb for the stacks of an end that is slow.
test=("${build[@]}" "${look[@]}" "${desktop[@]}" gdb xclip libglib2.0-bin desktop-file-utils dex appstream file
    lxqt-panel xfce4-panel openbox trayer dbus dbus-x11 weston qt6-wayland at-spi2-core
    python3-pyatspi python3-gi iproute2 man-db groff-base gtk-update-icon-cache
    lxqt-session xfce4-session xfwm4 marco mate-panel mate-settings-daemon-common
    gnome-shell gnome-shell-extension-appindicator kwin-x11)
bench=("${build[@]}" "${desktop[@]}" libbenchmark-dev libcurl4-openssl-dev valgrind)
format=(clang-format python3)
fuzz=(build-essential cmake ninja-build pkg-config qt6-base-dev clang libclang-rt-14-dev)

packages=()
[ $# -eq 0 ] && set -- build
for purpose in "$@"; do
    case "$purpose" in
    build) packages+=("${build[@]}") ;;
    look) packages+=("${look[@]}") ;;
    desktop) packages+=("${desktop[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    format) packages+=("${format[@]}") ;;
    *) echo "usage: $0 [build] [look] [desktop] [test] [bench] [fuzz] [format]" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# The same package may be named by two purposes.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
