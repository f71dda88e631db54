"""A minimal XSETTINGS manager, the part of an X11 desktop (gnome-settings-daemon, xsettingsd, the Xfce
settings daemon) that tells running programs the desktop's settings and announces their changes.

    manager = XSettings(display); manager.set({"Net/ThemeName": "Adwaita-dark"}); ...; manager.close()

Only string settings, which is what a theme switch needs.
"""

import ctypes
import struct


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XSettings:
    def __init__(self, display):
        self.lib = lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        root = lib.XDefaultRootWindow(self.dpy)
        self.window = lib.XCreateSimpleWindow(self.dpy, root, 0, 0, 1, 1, 0, 0, 0)
        self.selection = lib.XInternAtom(self.dpy, b"_XSETTINGS_S0", 0)
        self.property = lib.XInternAtom(self.dpy, b"_XSETTINGS_SETTINGS", 0)
        self.serial = 0
        self.settings = {}
        self.set({})
        lib.XSetSelectionOwner(self.dpy, self.selection, self.window, 0)
        if lib.XGetSelectionOwner(self.dpy, self.selection) != self.window:
            raise RuntimeError("another XSETTINGS manager runs on " + display)
        # Announce the new manager to clients already running (ICCCM MANAGER client message).
        buffer = (ctypes.c_long * 24)()
        message = ClientMessage.from_buffer(buffer)
        message.type = 33  # ClientMessage
        message.send_event = 1
        message.window = root
        message.message_type = lib.XInternAtom(self.dpy, b"MANAGER", 0)
        message.format = 32
        message.data[0] = 0  # CurrentTime
        message.data[1] = self.selection
        message.data[2] = self.window
        lib.XSendEvent(self.dpy, root, 0, 1 << 17, ctypes.addressof(buffer))  # StructureNotifyMask
        lib.XSync(self.dpy, 0)

    def set(self, changes):
        """Changes settings the way a desktop does: a new serial, the whole table rewritten."""
        self.serial += 1
        for name, value in changes.items():
            self.settings[name] = (value, self.serial)
        body = b""
        for name, (value, serial) in sorted(self.settings.items()):
            name_bytes, value_bytes = name.encode(), value.encode()
            body += struct.pack("<BxH", 1, len(name_bytes)) + name_bytes + b"\0" * (-len(name_bytes) % 4)
            body += struct.pack("<II", serial, len(value_bytes)) + value_bytes + b"\0" * (-len(value_bytes) % 4)
        data = struct.pack("<Bxxx", 0) + struct.pack("<II", self.serial, len(self.settings)) + body
        self.lib.XChangeProperty(self.dpy, self.window, self.property, self.property, 8, 0, data, len(data))
        self.lib.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None
