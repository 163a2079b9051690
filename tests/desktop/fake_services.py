"""Desktop services on a private session bus, for the desktop tests.

Serves the notification server, the screen saver's idle inhibition, the file manager and the settings portal the
application talks to, and writes
every call it receives as one JSON line (member and arguments) to the file given as the first argument.
Run by desktop.py with DBUS_SESSION_BUS_ADDRESS pointing at the private bus; ends on SIGTERM.
"""

import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACES = {
    "org.freedesktop.Notifications": ("/org/freedesktop/Notifications", """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""),
    "org.freedesktop.ScreenSaver": ("/org/freedesktop/ScreenSaver", """
<node><interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method>
</interface></node>"""),
    "org.freedesktop.FileManager1": ("/org/freedesktop/FileManager1", """
<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""),
    "org.freedesktop.portal.Desktop": ("/org/freedesktop/portal/desktop", """
<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <method name="ReadOne">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""),
}


def main():
    log = open(sys.argv[1], "a", buffering=1)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    next_id = [41]

    def on_call(connection, sender, path, interface, member, params, invocation):
        args = params.unpack()
        log.write(json.dumps({"interface": interface, "member": member, "args": list(args)}) + "\n")
        if member in ("Notify", "Inhibit"):
            invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
            next_id[0] += 1
        elif member == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif member == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "quellix-tests", "1", "1.2")))
        elif member in ("Read", "ReadOne"):
            # color-scheme 0: no preference (the application's dark theme stays).
            value = GLib.Variant("u", 0)
            if member == "Read":
                value = GLib.Variant("v", value)
            invocation.return_value(GLib.Variant("(v)", (value,)))
        else:
            invocation.return_value(None)

    for name, (path, xml) in INTERFACES.items():
        info = Gio.DBusNodeInfo.new_for_xml(xml)
        for iface in info.interfaces:
            bus.register_object(path, iface, on_call, None, None)
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, None, None)

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    # Ready: the names are requested in order on one connection, so a ping after them means all are owned.
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    log.write(json.dumps({"interface": "", "member": "ready", "args": []}) + "\n")
    loop.run()


if __name__ == "__main__":
    main()
