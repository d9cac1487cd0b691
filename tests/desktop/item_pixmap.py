#!/usr/bin/python3
# The item's IconPixmap held against the program's own pictures: every pixmap, read
# in the protocol's byte order (ARGB, network byte order), holds the pixels of the
# program's PNG of its size. Says the largest difference of each; exits 0 when
# every pixmap matches.
#   item_pixmap.py SERVICE ICON_FOLDER
import subprocess
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

service, icons = sys.argv[1].split("/")[0], sys.argv[2]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
reply = bus.call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconPixmap")),
                      GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
pixmaps = reply.unpack()[0]
if not pixmaps:
    print("no pixmap")
    sys.exit(1)
failed = 0
for width, height, data in pixmaps:
    data = bytes(data)
    picture = f"{icons}/org.velnor.Client-{width}.png"
    rgba = subprocess.run(["convert", picture, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout
    if width != height or len(data) != width * height * 4 or len(rgba) != len(data):
        print(f"{width}x{height}: {len(data)} bytes, the picture {len(rgba)}")
        failed += 1
        continue
    # Compared as the colour shows over any ground: premultiplied by its alpha, so
    # that the rounding of a nearly transparent pixel counts for what it shows.
    worst = 0
    for i in range(0, len(data), 4):
        a, r, g, b = data[i:i + 4]
        R, G, B, A = rgba[i:i + 4]
        worst = max(worst, abs(a - A), *(abs(x * a - y * A) // 255 for x, y in ((r, R), (g, G), (b, B))))
    print(f"{width}x{height}: largest difference {worst}")
    if worst > 2:
        failed += 1
sys.exit(1 if failed else 0)
