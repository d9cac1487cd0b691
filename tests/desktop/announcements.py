"""Prints "role|name" for every object of one application that AT-SPI reports as
shown anew, which is what a screen reader speaks unasked, for a few seconds.
   announcements.py APPLICATION SECONDS"""
import sys

import pyatspi
from gi.repository import GLib


def shown(event):
    try:
        if event.detail1 != 1 or event.host_application.name != sys.argv[1]:
            return
        print(f"{event.source.getRoleName()}|{event.source.name}", flush=True)
    except Exception:  # an object that went away meanwhile
        pass


def main():
    pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
    print("listening", flush=True)
    GLib.timeout_add_seconds(int(sys.argv[2]), lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()


main()
