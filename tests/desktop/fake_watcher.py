#!/usr/bin/python3
# A StatusNotifierWatcher on the session bus that behaves as a test asks, so that
# the client meets the watchers that real panels leave behind:
#   fake_watcher.py host     takes items, and a host is said to show them
#   fake_watcher.py nohost   takes items, but no host is registered (a watcher left
#                            running without a panel)
#   fake_watcher.py silent   owns the name and never answers anything
#   fake_watcher.py late     like host, but answers its first property read 3.1 s
#                            late (a panel busy at login), and every later one at once
#   fake_watcher.py stall    answers its first property read (no host), then nothing
#                            at all; 2 s later it announces a host, so that the
#                            question that follows meets the stall
#   fake_watcher.py drops    like host, but 14 ms after taking the first item it
#                            drops it and says so (GNOME's AppIndicator extension
#                            enabled late, dropping the double it made of our item)
#   fake_watcher.py lateitem like host, but answers every RegisterStatusNotifierItem
#                            3.5 s late (a panel busy at login)
#   fake_watcher.py rereads  like host, but a second after taking each of the first
#                            three items it drops it and says so, and keeps the
#                            fourth (GNOME's AppIndicator extension at a busy login,
#                            whose read of an item now and then fails a second in)
#   fake_watcher.py flaps    drops every item 14 ms after taking it, as drops does the
#                            first, and every second it lets its name go and takes it
#                            again at once: a panel that crashes and is restarted,
#                            over and over
# It prints "ready" once it owns the name, and one line per registered item.
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

mode = sys.argv[1] if len(sys.argv) > 1 else "host"
items = []
held = []  # the invocations a silent watcher never answers
late_reads = [0]
dropped = []


def property_value(prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", mode in ("host", "late", "drops", "lateitem", "flaps", "rereads"))
    return GLib.Variant("i", 0)


def on_call(conn, sender, path, iface, method, params, invocation):
    if mode == "silent" or (mode == "stall" and late_reads[0] >= 1):
        held.append(invocation)
        return
    if mode == "stall" and method == "Get" and iface == "org.freedesktop.DBus.Properties":
        late_reads[0] += 1
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("b", False),)))
        print("answered once, stalling", flush=True)
        GLib.timeout_add(2000, lambda: conn.emit_signal(None, PATH, NAME, "StatusNotifierHostRegistered", None) or False)
        return
    if method == "Get" and iface == "org.freedesktop.DBus.Properties":
        answer = GLib.Variant("(v)", (property_value(params.unpack()[1]),))
        late_reads[0] += 1
        if late_reads[0] == 1:
            print("answering late", flush=True)
            GLib.timeout_add(3100, lambda: invocation.return_value(answer) or False)
        else:
            invocation.return_value(answer)
        return
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        if service.startswith("/"):
            service = sender + service
        if service not in items:
            items.append(service)
        print("item " + service, flush=True)
        if mode == "lateitem":
            GLib.timeout_add(3500, lambda: invocation.return_value(None) or False)
        else:
            invocation.return_value(None)
        conn.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
        if (mode == "drops" and not dropped) or mode == "flaps" or (mode == "rereads" and len(dropped) < 3):
            dropped.append(service)

            def drop():
                if service in items:
                    items.remove(service)
                print("dropped " + service, flush=True)
                conn.emit_signal(None, PATH, NAME, "StatusNotifierItemUnregistered", GLib.Variant("(s)", (service,)))
                return False
            GLib.timeout_add(1000 if mode == "rereads" else 14, drop)
    else:
        invocation.return_value(None)


def on_get(conn, sender, path, iface, prop):
    return property_value(prop)


def on_owner_changed(conn, sender, path, iface, signal, params):
    # An item goes with the bus name that registered it.
    name, _old, new = params.unpack()
    if new:
        return
    for item in list(items):
        if item.split("/")[0] == name:
            items.remove(item)
            print("gone " + item, flush=True)


def on_bus(conn, _name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    # Without a getter, property reads come to on_call too, where a silent watcher
    # keeps them unanswered and a late one answers the first late.
    conn.register_object(PATH, info, on_call, None if mode in ("silent", "late", "stall") else on_get, None)
    conn.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                          "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, on_owner_changed)


restarts = [0]


def on_name(_conn, _name):
    print("ready", flush=True)
    if mode == "flaps" and restarts[0] == 0:
        GLib.timeout_add(1000, restart)


def on_lost(_conn, _name):
    if mode == "flaps":
        return
    print("lost the name", flush=True)
    loop.quit()


def call_bus(conn, method, name):
    conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                   GLib.Variant("(su)", (name, 0)) if method == "RequestName" else GLib.Variant("(s)", (name,)),
                   None, Gio.DBusCallFlags.NONE, 5000, None)


def restart():
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for item in list(items):
        conn.emit_signal(None, PATH, NAME, "StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))
    items.clear()
    call_bus(conn, "ReleaseName", NAME)
    call_bus(conn, "RequestName", NAME)
    restarts[0] += 1
    print("restarted %d" % restarts[0], flush=True)
    return True


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
loop.run()
