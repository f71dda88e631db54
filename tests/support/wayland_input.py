#!/usr/bin/python3
"""Real input on the stand's headless Wayland desktop: a remote-desktop session of the compositor
(Mutter's org.gnome.Mutter.RemoteDesktop on the session bus), whose virtual pointer and keyboard the
compositor treats like any other device: its focus, its pointer position and its input serials.

    wayland_input.py        reads commands on standard input, answers each with "ok" (or "error ...")

    pointer X Y             moves the pointer to (X, Y) on the screen
    button N 1|0            presses (1) or releases (0) pointer button N (1 left, 2 middle, 3 right)
    keysym K 1|0            presses or releases the key of keysym K

The session lives as long as this program: the compositor ends a session whose caller has gone. Runs
with the system's Python (python3-gi is Debian's), on the bus in DBUS_SESSION_BUS_ADDRESS.

Without a screen-cast stream the compositor takes only relative pointer motion: the first position is
reached by moving far up and left first (the pointer stops at the screen's corner), then by (X, Y); every
later one by the difference to the last, as a hand moves a mouse.
"""

import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"
# Linux input event codes of the pointer buttons (BTN_LEFT, BTN_MIDDLE, BTN_RIGHT, BTN_SIDE, BTN_EXTRA).
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111, 8: 0x113, 9: 0x114}
FAR = 100000.0


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, interface, method, args=None, reply=None):
        return bus.call_sync(SERVICE, path, interface, method, args, reply, Gio.DBusCallFlags.NONE, 10000, None)

    session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession", None,
                   GLib.VariantType("(o)")).unpack()[0]
    call(session, SESSION, "Start")
    here = None
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        try:
            if words[0] == "pointer":
                target = (float(words[1]), float(words[2]))
                if here is None:
                    call(session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (-FAR, -FAR)))
                    here = (0.0, 0.0)
                if target != here:
                    call(session, SESSION, "NotifyPointerMotionRelative",
                         GLib.Variant("(dd)", (target[0] - here[0], target[1] - here[1])))
                here = target
            elif words[0] == "button":
                call(session, SESSION, "NotifyPointerButton",
                     GLib.Variant("(ib)", (BUTTONS[int(words[1])], words[2] == "1")))
            elif words[0] == "keysym":
                call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (int(words[1]), words[2] == "1")))
            else:
                raise ValueError("unknown command " + words[0])
            print("ok", flush=True)
        except Exception as error:
            print("error %s" % str(error).replace("\n", " "), flush=True)
    call(session, SESSION, "Stop")


if __name__ == "__main__":
    main()
