#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A desktop notification server for tests, on the session bus.

Usage: notification_server.py LOG COMMAND...

Owns org.freedesktop.Notifications, writes each Notify call to LOG as one
line (app|summary|body|urgency=N), runs COMMAND once the name is owned and
exits with COMMAND's status. Run it under dbus-run-session, so that the bus
is a private one.
"""
import subprocess
import sys
import threading

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        urgency = int(hints.get("urgency", -1))
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(f"{app}|{summary}|{body}|urgency={urgency}\n")
        return 1


def main():
    log, command = sys.argv[1], sys.argv[2:]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus)  # kept while the loop runs
    server = Server(bus, log)
    loop = GLib.MainLoop()
    status = []

    def run():
        status.append(subprocess.call(command))
        GLib.idle_add(loop.quit)

    threading.Thread(target=run, daemon=True).start()
    loop.run()
    del name, server
    sys.exit(status[0] if status else 2)


if __name__ == "__main__":
    main()
