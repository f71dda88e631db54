#!/usr/bin/python3
"""Prints, as JSON, what a screen reader can read of one program on the desktop's accessibility bus:

    accessible_tree.py PID ENGINE_PREFIX

    {"desktop": [...], "engine": [...]}

"desktop" is the program's part of the desktop's accessible tree, the road every screen reader takes:
its applications (the ones of process PID) and everything below them. "engine" is what the web engine's
processes publish on the bus by themselves, whether or not the program's tree leads there: for every
bus name starting with ENGINE_PREFIX, each accessible object under /org/a11y/webkit/accessible that has
no parent, with its descendants. Each node: role, name, states, text (where it has some), and children;
engine nodes also say what their parent is.

Runs with the system's Python, which has the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0); finds the
accessibility bus through the session bus in DBUS_SESSION_BUS_ADDRESS, as a screen reader does.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

LIMIT = 2000  # nodes; a page is far smaller, and a cycle in a broken tree must not hang the reader
ACCESSIBLE = "org.a11y.atspi.Accessible"
ENGINE_OBJECTS = "/org/a11y/webkit/accessible"
NULL_PATH = "/org/a11y/atspi/null"


def role_name(role):
    """AT-SPI's own name for a role ("entry", "password-text", "document-web"), whoever reports it."""
    return Atspi.Role(role).value_nick


def desktop_node(accessible, budget):
    budget[0] -= 1
    entry = {"role": role_name(accessible.get_role()), "name": accessible.get_name() or ""}
    states = accessible.get_state_set()
    entry["states"] = sorted(Atspi.StateType(s).value_nick for s in range(Atspi.StateType.LAST_DEFINED)
                             if states.contains(Atspi.StateType(s)))
    if "Text" in accessible.get_interfaces():
        text = accessible.get_text_iface()
        entry["text"] = Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    children = []
    for index in range(accessible.get_child_count()):
        if budget[0] <= 0:
            entry["truncated"] = True
            break
        child = accessible.get_child_at_index(index)
        if child is not None:
            children.append(desktop_node(child, budget))
    entry["children"] = children
    return entry


class Bus:
    """Plain D-Bus calls on the accessibility bus, for objects the desktop's tree does not lead to."""

    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def call(self, name, path, interface, method, args=None, reply=None):
        result = self.connection.call_sync(name, path, interface, method, args,
                                           GLib.VariantType(reply) if reply else None,
                                           Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack() if result is not None else None

    def names(self):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                         reply="(as)")[0]

    def property(self, name, path, prop):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ACCESSIBLE, prop)), "(v)")[0]

    def object_paths(self, name, path):
        xml = self.call(name, path, "org.freedesktop.DBus.Introspectable", "Introspect", reply="(s)")[0]
        info = Gio.DBusNodeInfo.new_for_xml(xml)
        return [path + "/" + node.path for node in info.nodes]

    def node(self, name, path, budget):
        budget[0] -= 1
        entry = {"role": role_name(self.call(name, path, ACCESSIBLE, "GetRole", reply="(u)")[0]),
                 "name": self.property(name, path, "Name"),
                 "parent": list(self.property(name, path, "Parent"))}
        children = []
        for child_name, child_path in self.call(name, path, ACCESSIBLE, "GetChildren", reply="(a(so))")[0]:
            if budget[0] <= 0:
                entry["truncated"] = True
                break
            children.append(self.node(child_name, child_path, budget))
        entry["children"] = children
        return entry

    def engine_roots(self, prefix):
        roots = []
        for name in self.names():
            if not name.startswith(prefix):
                continue
            try:
                paths = self.object_paths(name, ENGINE_OBJECTS)
            except GLib.Error:
                continue  # nothing published there
            for path in paths:
                parent = self.property(name, path, "Parent")
                if parent[1] == NULL_PATH:
                    roots.append(self.node(name, path, [LIMIT]))
        return roots


def main():
    pid, prefix = int(sys.argv[1]), sys.argv[2]
    desktop = Atspi.get_desktop(0)
    applications = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            applications.append(desktop_node(application, [LIMIT]))
    json.dump({"desktop": applications, "engine": Bus().engine_roots(prefix)}, sys.stdout)


if __name__ == "__main__":
    main()
