#!/usr/bin/python3
# The login manager's side of suspend, on a private system bus, for the network test:
#   fake_login_manager.py ADDRESS owner
#       owns org.freedesktop.login1 and prints "ready"; SIGUSR1 sends
#       PrepareForSleep(true), SIGUSR2 PrepareForSleep(false), to everyone
#   fake_login_manager.py ADDRESS stranger PID
#       asks for the same name (and says whether it was refused), then sends
#       PrepareForSleep(false) to everyone and to the connection of process PID alone
import os
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
IFACE = "org.freedesktop.login1.Manager"

address, role = sys.argv[1], sys.argv[2]
bus = Gio.DBusConnection.new_for_address_sync(
    address,
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)


def call_bus(method, args, reply):
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         method, args, GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000, None)


def request_name():
    try:
        return call_bus("RequestName", GLib.Variant("(su)", (NAME, 4)), "(u)").unpack()[0]
    except GLib.Error as e:
        return str(e)


def send(sleeping, destination=None):
    bus.emit_signal(destination, PATH, IFACE, "PrepareForSleep", GLib.Variant("(b)", (sleeping,)))
    bus.flush_sync(None)


if role == "owner":
    if request_name() != 1:
        print("not the owner", flush=True)
        sys.exit(1)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: send(True) or True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, lambda: send(False) or True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    print("ready", flush=True)
    loop.run()
else:
    pid = int(sys.argv[3])
    answer = request_name()
    print("refused" if answer != 1 else "owner after all: %s" % answer, flush=True)
    target = None
    names = call_bus("ListNames", None, "(as)").unpack()[0]
    for name in names:
        if not name.startswith(":"):
            continue
        try:
            if call_bus("GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)").unpack()[0] == pid:
                target = name
        except GLib.Error:
            pass
    send(False)
    if target:
        send(False, target)
        print("sent to everyone and to %s" % target, flush=True)
    else:
        print("sent to everyone; process %d has no connection" % pid, flush=True)
    os._exit(0)
