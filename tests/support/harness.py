"""A stand for driving the real client inside the sandbox: the stand-in service, a display, a fresh
home with fake default handlers, and the client itself, driven with real input and closed the way a
window manager's close button closes it.

The display is the stand's option `display`: "x11" (the default; Xvfb, input through XTEST with
xdotool) or "wayland" (a headless Mutter, the compositor of GNOME's Wayland session, input through its
remote-desktop interface: tests/support/wayland_input.py). KORVID_E2E_DISPLAY sets the default, so the
same case runs on either.

Used by the end-to-end tests and by scripts/demo. Must run inside sandbox.py (KORVID_SANDBOX set).
"""

import ctypes
import itertools
import json
import os
import re
import select
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
# The hosts the client under test was built for; sandbox.py puts them into the environment.
PRODUCTION = os.environ["KORVID_PRODUCTION_HOST"]
DEVELOPMENT = os.environ["KORVID_DEVELOPMENT_HOST"]
USER_AGENT = ("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/120.0.0.0 Safari/537.36 KorvidApp/linux")
# The fake handlers: one program per kind of address, each logging "<handler> <address>".
HANDLERS = {"browser": ["https", "http"], "mail": ["mailto"], "phone": ["tel"], "messages": ["sms"]}
# Fake handlers by content type: the program that opens a downloaded file, and the file manager that
# shows a folder. They get file:// addresses.
TYPE_HANDLERS = {"files": ["text/plain", "text/csv", "application/octet-stream"], "folders": ["inode/directory"]}


# What the engine finds on the stand's desktop, decided here and nowhere else:
# - provided: the accessibility bus (at-spi2-core's launcher, activated on the session bus as a desktop
#   activates it). WebKit's web process connects to it at start; screen readers read the page through it.
#   On the Wayland desktop also the settings portal, which GTK's Wayland backend reads at start (the
#   stand starts tests/support/settings_portal.cpp itself).
# - withheld: the desktop portal (GIO then hands addresses to the default handlers of the stand's home
#   directly), the notification service and the settings portal (the tests that need them start
#   stand-ins on the bus), dconf (the client uses GSettings' memory backend, client_env), and everything
#   else a machine happens to have installed under /usr/share/dbus-1/services.
# - the network GIO watches for the client is the sandbox's own (netlink, client_env), not a network
#   service the machine happens to run.
DESKTOP_SERVICES = {"org.a11y.Bus": "/usr/libexec/at-spi-bus-launcher"}

# Messages the engine's helper processes (web process, network process, their sandbox) may print on the
# client's standard error, each with why it is tolerated. A line is set aside only when it comes from a
# helper process - GLib names those "process" or "WebKit...Process" (the client itself is
# "app.korvid.desktop"), and the sanitizers name a process by its pid (the client's is known) - and
# matches one of these. Anything else on standard error is the client's and the tests compare it exactly.
ENGINE_MESSAGES = [
    # A web process killed on purpose (the crash-recovery cases kill it) can leave a process of its
    # sandbox half-way through its D-Bus handshake with a peer that has just gone.
    (r"^WARNING \*\*: [0-9:.]+: Error writing credentials to socket: ", "a killed web process's D-Bus peer"),
    # The stand's service stopped on purpose (the service-down cases) drops the network process's
    # connections while GIO still polls one of them: GLib reports the closed descriptor.
    (r"^GLib-GIO-WARNING \*\*: [0-9:.]+: Socket check failed$", "a connection the stopped service dropped"),
    # Sanitizer builds: the engine's processes carry the sanitizer runtime (for the client's web-process
    # module), but they run inside the engine's bubblewrap sandbox, where LeakSanitizer cannot stop their
    # threads to look for leaks. The client's own leak check is unaffected.
    (r"^LeakSanitizer has encountered a fatal error\.$", "leak check impossible in the engine's sandbox"),
    (r"^HINT: (For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1"
     r"|LeakSanitizer does not work under ptrace \(strace, gdb, etc\))$", "the same report's hints"),
]
# The displays a stand can run, and the one it runs when nobody says.
DISPLAYS = ("x11", "wayland")
DEFAULT_DISPLAY = os.environ.get("KORVID_E2E_DISPLAY", "x11")
# The headless Wayland desktop: one virtual monitor, as large as the X server's screen.
SCREEN = (1600, 1000)
WAYLAND_SOCKET = "korvid-wayland-0"
# The modifier names xdotool takes, as keysyms.
MODIFIERS = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
             "super": "Super_L"}

GLIB_HELPER = re.compile(r"^(?:\*\* )?\((?:process|WebKit[A-Za-z]*Process):\d+\): (.*)$")
SANITIZER_LINE = re.compile(r"^==(\d+)==(.*)$")


def split_stderr(text, client_pid, listed=ENGINE_MESSAGES):
    """(the client's own text, the engine helper messages set aside). GLib writes a message as a blank
    line and then "** (<process>:<pid>): <LEVEL> **: ..." on one line; the sanitizers start each line
    with "==<pid>==". The blank line before a set-aside GLib message goes with it."""
    own, engine = [], []
    lines = text.splitlines(keepends=True)
    for line in lines:
        body = line.rstrip("\n")
        glib = GLIB_HELPER.match(body)
        sanitizer = SANITIZER_LINE.match(body)
        message = None
        if glib:
            message = glib.group(1)
        elif sanitizer and int(sanitizer.group(1)) != client_pid:
            message = sanitizer.group(2)
        if message is not None and any(re.search(pattern, message) for pattern, _ in listed):
            engine.append(body)
            if glib and own and own[-1] == "\n":
                own.pop()
            continue
        own.append(line)
    return "".join(own), engine


class Timeout(AssertionError):
    pass


def wait_for(what, probe, timeout=15.0, interval=0.05):
    """Polls probe() until it returns something truthy; a time limit only turns a hang into a failure."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("timed out waiting for " + what)
        time.sleep(interval)


def spawn_order(pids):
    """A sort key that puts process ids in the order the kernel handed them out: ids count up and wrap
    around at pid_max, so the order starts after the widest gap between the ids seen (the wrap, if any),
    as long as all of them were handed out within one round of the ids."""
    with open("/proc/sys/kernel/pid_max") as f:
        limit = int(f.read())
    ordered = sorted(set(pids))
    if len(ordered) < 2:
        return lambda pid: pid
    gaps = [((ordered[(i + 1) % len(ordered)] - ordered[i]) % limit, ordered[(i + 1) % len(ordered)])
            for i in range(len(ordered))]
    start = max(gaps)[1]
    return lambda pid: (pid - start) % limit


class X11:
    """The few Xlib calls xdotool has no command for."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    def __init__(self, display):
        self.lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = display

    class PropertyEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                    ("time", ctypes.c_ulong), ("state", ctypes.c_int)]

    def server_time(self):
        """The X server's time now, as a launcher puts it into the startup notification of a program it
        starts on a click: the time of a property change on a window of our own."""
        lib = self.lib
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        dpy = lib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open display " + self.display)
        try:
            window = lib.XCreateSimpleWindow(dpy, lib.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0)
            lib.XSelectInput(dpy, window, 1 << 22)  # PropertyChangeMask
            atom = lib.XInternAtom(dpy, b"_KORVID_STAND_TIME", 0)
            lib.XChangeProperty(dpy, window, atom, 31, 8, 0, b"", 0)  # XA_STRING, PropModeReplace
            buffer = (ctypes.c_long * 24)()
            while True:
                lib.XNextEvent(dpy, ctypes.addressof(buffer))
                event = X11.PropertyEvent.from_buffer(buffer)
                if event.type == 28 and event.window == window:  # PropertyNotify
                    lib.XDestroyWindow(dpy, window)
                    return event.time
        finally:
            lib.XCloseDisplay(dpy)

    def delete_window(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager does when the user clicks the close button."""
        dpy = self.lib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open display " + self.display)
        try:
            protocols = self.lib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            delete = self.lib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            buffer = (ctypes.c_long * 24)()
            message = X11.ClientMessage.from_buffer(buffer)
            message.type = 33  # ClientMessage
            message.send_event = 1
            message.window = window
            message.message_type = protocols
            message.format = 32
            message.data[0] = delete
            message.data[1] = 0  # CurrentTime
            self.lib.XSendEvent(dpy, window, 0, 0, ctypes.addressof(buffer))
            self.lib.XFlush(dpy)
        finally:
            self.lib.XCloseDisplay(dpy)


class Client:
    def __init__(self, stand, process, stderr_path):
        self.stand = stand
        self.process = process
        self.stderr_path = stderr_path
        self._window = None
        # Wayland: where the window's own coordinates (those the accessibility bus gives) and the page's
        # viewport start on the screen, once measured.
        self._origins = None

    @property
    def wayland(self):
        return self.stand.display_kind == "wayland"

    def windows(self):
        """Visible top-level windows of the client (one client per X server). On Wayland, where a
        client sees no other's windows, the frames the client shows on the accessibility bus."""
        if self.wayland:
            import window_reader
            frames = [w for w in window_reader.widgets(self.stand, self) if w["role"] == "frame" and w.get("box")]
            return [index + 1 for index, _ in enumerate(frames)]
        result = self.stand.xdotool("search", "--onlyvisible", "--classname", "^app\\.korvid\\.desktop$",
                                    check=False)
        return [int(w) for w in result.split()]

    def window(self, timeout=30):
        if self._window is None:
            self._window = wait_for("the client's window", lambda: (self.windows() or [None])[0], timeout)
        return self._window

    def title(self):
        return self.stand.xdotool("getwindowname", str(self.window())).strip()

    def geometry(self):
        values = {}
        for line in self.stand.xdotool("getwindowgeometry", "--shell", str(self.window())).splitlines():
            name, _, value = line.partition("=")
            values[name] = int(value)
        return values

    def xprop(self, prop):
        return subprocess.run(["xprop", "-id", str(self.window()), prop], env=self.stand.x_env,
                              capture_output=True, text=True, check=True).stdout

    def origins(self):
        """Wayland: (the window's origin, the page viewport's origin) on the screen. A client cannot
        learn where the compositor put its window, so the stand measures it as a person's eye would:
        the pointer goes to the middle of the screen (where the compositor centres a new window), the
        page says where in its viewport the pointer is, and the web view's place in the window comes
        from the accessibility bus."""
        if self._origins is None:
            import window_reader
            self.window()
            # A press of the pointer's button that the page does not act on (the stand's listener takes
            # it, and the click it makes, before the page's own): the engine reports moves of a
            # virtual pointer on Wayland without a position, presses with theirs.
            self.stand.command("() => { window.__standPointer = null; window.__standMoves = 0;"
                               " addEventListener('mousemove', () => { window.__standMoves++; }, true);"
                               " const stop = e => { e.preventDefault(); e.stopImmediatePropagation(); };"
                               " addEventListener('mousedown', e => { stop(e);"
                               " window.__standPointer = [e.clientX, e.clientY]; }, {capture: true, once: true});"
                               " for (const type of ['mouseup', 'click']) addEventListener(type, stop,"
                               " {capture: true, once: true}); }")
            # Where to press: a place of the page's own document (a frame's document would keep the
            # press), near the viewport's middle, which the compositor centres on the screen.
            spot = self.stand.command(
                "(() => { const free = (x, y) => [[0, 0], [-30, -30], [30, 30], [-30, 30], [30, -30]].every("
                " ([dx, dy]) => { const e = document.elementFromPoint(x + dx, y + dy);"
                " return e && e.tagName !== 'IFRAME'; });"
                " for (let step = 0; step < innerHeight / 2 - 40; step += 20) for (const y of"
                " [innerHeight / 2 + step, innerHeight / 2 - step]) for (const x of [innerWidth / 2,"
                " innerWidth / 4, 3 * innerWidth / 4]) if (free(x, y)) return [Math.round(x), Math.round(y),"
                " innerWidth, innerHeight]; return null; })()")["result"]
            if spot is None:
                raise AssertionError("no place of the page's own to press")
            x, y, width, height = spot
            first = (SCREEN[0] // 2 - width // 2 + x, SCREEN[1] // 2 - height // 2 + y)
            self.stand.wayland_input("pointer", first[0] - 1, first[1] - 1)
            self.stand.wayland_input("pointer", *first)
            # The compositor hands the pointer to the window it has come over a moment after the move; a
            # press before that reaches nobody. The page seeing the pointer move says it is there.
            wait_for("the pointer over the page", lambda: self.stand.command("window.__standMoves")["result"])
            self.stand.wayland_input("button", 1, 1)
            self.stand.wayland_input("button", 1, 0)
            at_first = wait_for("the pointer's press seen by the page",
                                lambda: self.stand.command("window.__standPointer")["result"])
            view = next(w for w in window_reader.widgets(self.stand, self) if w["name"] == "WebKitWebView")
            viewport = (first[0] - at_first[0], first[1] - at_first[1])
            self._origins = ((viewport[0] - view["box"][0], viewport[1] - view["box"][1]), viewport)
        return self._origins

    def click_at(self, x, y, button=1, page=False):
        """Clicks at (x, y) of the window (of the page's viewport with `page`)."""
        if self.wayland:
            origin = self.origins()[1 if page else 0]
            self.stand.wayland_input("pointer", origin[0] + int(x), origin[1] + int(y))
            self.stand.wayland_input("button", button, 1)
            self.stand.wayland_input("button", button, 0)
            return
        self.focus()
        g = self.geometry()
        target = (g["X"] + int(x), g["Y"] + int(y))
        here = dict(line.split("=") for line in self.stand.xdotool("getmouselocation", "--shell").split())
        # --sync waits for the pointer to arrive; one that is already there would never "arrive".
        if (int(here["X"]), int(here["Y"])) != target:
            self.stand.xdotool("mousemove", "--sync", str(target[0]), str(target[1]))
        self.stand.xdotool("click", str(button))

    def click(self, element, page=None):
        """Clicks the middle of an element, where the current document reported it."""
        page = page or self.stand.current_page()
        box = page["data"]["positions"][element]
        self.click_at(box["x"] + min(box["w"] / 2, 40), box["y"] + box["h"] / 2, page=True)

    def key(self, *keys):
        if self.wayland:
            for combination in keys:
                self.stand.wayland_keys(combination)
            return
        self.focus()
        self.stand.xdotool("key", *keys)

    def focus(self):
        """Without a window manager nobody gives the window the keyboard focus; a user's click would."""
        if self.wayland:
            return  # the compositor focuses a new window itself
        focused = lambda: self.stand.xdotool("getwindowfocus", check=False).strip() == str(self.window())
        if not focused():
            # Not --sync: xdotool then waits for a focus event that never comes when X reports the
            # focus on a window inside ours.
            self.stand.xdotool("windowfocus", str(self.window()))
            try:
                wait_for("the keyboard focus", focused, timeout=2)
            except Timeout:
                pass

    def type(self, text):
        if self.wayland:
            for character in text:
                self.stand.wayland_character(character)
            return
        self.stand.xdotool("type", "--delay", "20", text)

    def close(self):
        """Closes the window as its close button does: on Wayland with the compositor's key for it."""
        if self.wayland:
            self.stand.wayland_keys("alt+F4")
            return
        X11(self.stand.display).delete_window(self.window())

    def wait(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("the client did not exit")

    def raw_stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stderr(self):
        """The client's own standard error: everything but the engine's listed helper messages."""
        return split_stderr(self.raw_stderr(), self.process.pid)[0]

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Launcher:
    """Another program's window over the client's, filling the screen: a launcher (or a notification's
    bubble) that the user clicks. Each click gives the start-up token the desktop grants it, as GIO
    passes one to the program a launcher starts (tests/support/launcher.cpp)."""

    def __init__(self, stand):
        self.stand = stand
        binary = os.environ.get("KORVID_LAUNCHER") or os.path.join(
            os.path.dirname(stand.client_binary), "..", "tests", "e2e", "launcher")
        env = stand.client_env(LD_PRELOAD=None, ASAN_OPTIONS=None, LSAN_OPTIONS=None, UBSAN_OPTIONS=None)
        self.process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.pending = b""
        self.lines, self.taken = [], set()
        stand.processes.append(self.process)
        if stand.display_kind == "x11":
            # Without a window manager nothing gives a new window the focus: the user's click would.
            window = wait_for("the launcher's window", lambda: stand.xdotool(
                "search", "--onlyvisible", "--name", "^Launcher$", check=False).split())[0]
            stand.xdotool("windowraise", window)
            stand.xdotool("windowfocus", window)
            self.window = window
        self.expect("active")

    def expect(self, what, timeout=30):
        """The launcher's first line not taken yet that starts with `what`, waiting for it to come."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                self.lines.append(line.decode())
            for index, line in enumerate(self.lines):
                if index not in self.taken and (line == what or line.startswith(what + " ")):
                    self.taken.add(index)
                    return line
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise Timeout("the launcher did not say %r; it said %r" % (what, self.lines))
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError("the launcher ended before it said %r" % what)
            self.pending += chunk

    def forget(self, what):
        """Takes every line starting with `what` that the launcher has said so far."""
        while select.select([self.process.stdout], [], [], 0)[0]:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            self.pending += chunk
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            self.lines.append(line.decode())
        self.taken.update(index for index, line in enumerate(self.lines)
                          if line == what or line.startswith(what + " "))

    def click(self):
        """Clicks the launcher's window; the start-up token of the click."""
        if self.stand.display_kind == "wayland":
            # Over the launcher's window, which says when the pointer moves over it (before the compositor
            # has handed it the pointer a press reaches nobody); what it said of earlier moves is old news.
            self.forget("pointer")
            self.stand.wayland_input("pointer", SCREEN[0] // 2 - 1, SCREEN[1] // 2 - 1)
            self.stand.wayland_input("pointer", SCREEN[0] // 2, SCREEN[1] // 2)
            self.expect("pointer")
            self.stand.wayland_input("button", 1, 1)
            self.stand.wayland_input("button", 1, 0)
        else:
            geometry = dict(line.split("=") for line in self.stand.xdotool(
                "getwindowgeometry", "--shell", self.window).split())
            self.stand.xdotool("mousemove", "--sync", str(int(geometry["X"]) + int(geometry["WIDTH"]) // 2),
                               str(int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2))
            self.stand.xdotool("click", "1")
        return self.expect("token").split(" ", 1)[1]

    def lost_focus(self):
        """Waits until another window has taken the keyboard focus from the launcher."""
        self.expect("inactive")


class Stand:
    def __init__(self, client_binary, unhandled=(), keep=False, desktop=None, home=None, display=None):
        """desktop: the user's own display variables (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY) to show
        the client on; without them the stand runs its own display, of the kind `display` names (one
        of DISPLAYS; DEFAULT_DISPLAY when not given). home: a home folder to keep."""
        if "KORVID_SANDBOX" not in os.environ:
            raise RuntimeError("run this inside tests/support/sandbox.py")
        self.client_binary = client_binary
        self.root = tempfile.mkdtemp(prefix="korvid-stand-")
        self.keep = keep
        self.processes = []
        self.clients = []
        self.tls = os.path.join(os.environ["KORVID_SANDBOX"], "tls")
        self.service_log = os.path.join(self.root, "service.log")
        self.handler_log = os.path.join(self.root, "handlers.log")
        open(self.handler_log, "w").close()
        self.handler_env_log = os.path.join(self.root, "handlers-env.log")
        open(self.handler_env_log, "w").close()
        self.ids = itertools.count(1)
        self.desktop = desktop
        self.display_kind = display or DEFAULT_DISPLAY
        if self.display_kind not in DISPLAYS:
            raise ValueError("no display of kind %r" % self.display_kind)
        self.display = None
        self.x_env = None
        self.wayland_display = None
        self._start_service()
        if desktop:
            self.display_kind = "x11"
            self.display = desktop.get("DISPLAY", "")
            self.x_env = dict(os.environ, **desktop)
        elif self.display_kind == "x11":
            self._start_x()
        self.home = home or os.path.join(self.root, "home")
        self.make_home(self.home, unhandled)
        self._start_bus()
        if self.display_kind == "wayland" and not desktop:
            self._start_wayland()

    # ---- set-up ----

    def _start_service(self):
        ready = os.path.join(self.root, "service.ready")
        if os.path.exists(ready):
            os.remove(ready)
        self.service = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "service.py"), "--cert", os.path.join(self.tls, "server.crt"),
             "--key", os.path.join(self.tls, "server.key"), "--log", self.service_log, "--ready", ready,
             "--untrusted-cert", os.path.join(self.tls, "untrusted.crt"),
             "--untrusted-key", os.path.join(self.tls, "untrusted.key")])
        self.processes.append(self.service)
        wait_for("the stand-in service", lambda: os.path.exists(ready) or self.service.poll() is not None)
        if self.service.poll() is not None:
            raise RuntimeError("the stand-in service did not start")

    def stop_service(self):
        """The service goes away: nothing listens on its ports until start_service()."""
        self.service.terminate()
        self.service.wait()
        self.processes.remove(self.service)

    def start_service(self):
        """The service comes back, on the same ports and the same log."""
        self._start_service()

    def _start_x(self):
        read, write = os.pipe()
        # -noreset: by default the server resets when its last client leaves, and a client that
        # connects during the reset (the client restarted on the same display) can wait forever.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", "1600x1000x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        self.processes.append(self.xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.x_env = dict(os.environ, DISPLAY=self.display)

    def _start_wayland(self):
        """A headless Mutter on the stand's bus, with one virtual monitor, and the remote-desktop
        session that gives the tests its pointer and keyboard. Mutter's settings stay in memory."""
        env = self.client_env()
        env.update(GSETTINGS_BACKEND="memory", XDG_CURRENT_DESKTOP="GNOME")
        env.pop("WAYLAND_DISPLAY", None)
        socket = os.path.join(env["XDG_RUNTIME_DIR"], WAYLAND_SOCKET)
        log = open(os.path.join(self.root, "mutter.log"), "wb")
        compositor = subprocess.Popen(["mutter", "--headless", "--wayland", "--no-x11", "--wayland-display",
                                       WAYLAND_SOCKET, "--virtual-monitor", "%dx%d" % SCREEN],
                                      env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        self.processes.append(compositor)
        wait_for("the Wayland compositor", lambda: os.path.exists(socket) or compositor.poll() is not None)
        if compositor.poll() is not None:
            raise RuntimeError("mutter did not start; see %s" % os.path.join(self.root, "mutter.log"))
        self.wayland_display = WAYLAND_SOCKET
        self.compositor = compositor
        # GTK's Wayland backend reads the desktop's settings from the portal, which every Wayland desktop
        # runs; the stand's (tests/support/settings_portal.cpp) has the light style.
        portal_binary = os.environ.get("KORVID_SETTINGS_PORTAL") or os.path.join(
            os.path.dirname(self.client_binary), "..", "tests", "e2e", "settings-portal")
        self.portal = subprocess.Popen([portal_binary, "0"], env=self.client_env(), stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        self.processes.append(self.portal)
        if self.portal.stdout.readline().strip() != "ready":
            raise RuntimeError("the settings portal did not start")
        # Its remote desktop is on the bus once the compositor has taken its names.
        reader = os.path.join(HERE, "wayland_input.py")
        input_env = self.client_env(LD_PRELOAD=None, ASAN_OPTIONS=None, LSAN_OPTIONS=None, UBSAN_OPTIONS=None)

        def start_input():
            process = subprocess.Popen(["/usr/bin/python3", reader], env=input_env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            if process.stdout.readline().strip() == "ready":
                return process
            process.wait()
            return None
        self.input = wait_for("the compositor's remote desktop", start_input, timeout=30, interval=0.2)
        self.processes.append(self.input)
        self.keysyms = ctypes.CDLL("libxkbcommon.so.0")
        self.keysyms.xkb_keysym_from_name.restype = ctypes.c_uint32
        self.keysyms.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
        self.keysyms.xkb_utf32_to_keysym.restype = ctypes.c_uint32
        self.keysyms.xkb_utf32_to_keysym.argtypes = [ctypes.c_uint32]
        # A virtual keyboard's first key goes to set up its keymap and reaches no client: it is pressed
        # now, before any client runs, as a desktop's keyboard has been used before a program starts.
        self.wayland_keys("Shift_L")

    def wayland_input(self, *command):
        self.input.stdin.write(" ".join(str(word) for word in command) + "\n")
        self.input.stdin.flush()
        answer = self.input.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError("input %r: %s" % (command, answer or "the input session ended"))

    def keysym(self, name):
        value = self.keysyms.xkb_keysym_from_name(MODIFIERS.get(name.lower(), name).encode(), 0)
        if value == 0:
            value = self.keysyms.xkb_keysym_from_name(name.encode(), 1)  # case-insensitive
        if value == 0:
            raise ValueError("no key named %r" % name)
        return value

    def wayland_keys(self, combination):
        """Presses a key combination as xdotool names it ("ctrl+shift+z", "F5", "Return")."""
        keys = [self.keysym(name) for name in combination.split("+")]
        for value in keys:
            self.wayland_input("keysym", value, 1)
        for value in reversed(keys):
            self.wayland_input("keysym", value, 0)

    def wayland_character(self, character):
        value = self.keysyms.xkb_utf32_to_keysym(ord(character))
        self.wayland_input("keysym", value, 1)
        self.wayland_input("keysym", value, 0)

    def _start_bus(self):
        """A session bus of the stand's own, as a desktop has one. It activates exactly the services of
        DESKTOP_SERVICES, whatever else the machine has installed, so every machine sees the same
        desktop; the services a test provides itself (a settings portal, a notification service) own
        their names on it directly."""
        services = os.path.join(self.root, "dbus-services")
        os.makedirs(services)
        for name, program in DESKTOP_SERVICES.items():
            with open(os.path.join(services, name + ".service"), "w") as f:
                f.write("[D-BUS Service]\nName=%s\nExec=%s\n" % (name, program))
        self.bus = os.path.join(self.root, "session-bus")
        config = os.path.join(self.root, "session-bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>session</type><listen>unix:path=%s</listen>"
                    "<servicedir>%s</servicedir><policy context='default'>"
                    "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/>"
                    "<allow own='*'/></policy></busconfig>\n" % (self.bus, services))
        # The services the bus starts belong to the stand's user: their sockets and files go to the
        # stand's home and runtime folder, never to those of whoever runs the tests.
        environment = {name: value for name, value in self.client_env().items()
                       if name in ("PATH", "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                   "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "LANG")}
        process = subprocess.Popen(["dbus-daemon", "--nofork", "--nosyslog", "--config-file=" + config],
                                   env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        wait_for("the session bus", lambda: os.path.exists(self.bus) or process.poll() is not None)

    def gio_error(self, address, env=None):
        """GIO's own error text for handing `address` off in the client's environment: what a failed
        hand-off must report after its prefix."""
        code = ("import ctypes, locale, sys\n"
                # The client takes its message language from the environment, as every GTK program does.
                "locale.setlocale(locale.LC_ALL, '')\n"
                "gio = ctypes.CDLL('libgio-2.0.so.0')\n"
                "class GError(ctypes.Structure):\n"
                "    _fields_ = [('domain', ctypes.c_uint32), ('code', ctypes.c_int), ('message', ctypes.c_char_p)]\n"
                "error = ctypes.POINTER(GError)()\n"
                "gio.g_app_info_launch_default_for_uri.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]\n"
                "ok = gio.g_app_info_launch_default_for_uri(sys.argv[1].encode(), None, ctypes.byref(error))\n"
                "sys.stdout.write('' if ok else error.contents.message.decode())\n")
        result = subprocess.run([sys.executable, "-c", code, address], env=env or self.client_env(),
                                capture_output=True, text=True, check=True)
        return result.stdout

    def make_home(self, home, unhandled=()):
        """A fresh user: XDG folders and a fake default handler for each kind of address but `unhandled`."""
        data, config = os.path.join(home, ".local/share"), os.path.join(home, ".config")
        applications = os.path.join(data, "applications")
        os.makedirs(applications, exist_ok=True)
        os.makedirs(config, exist_ok=True)
        handler = os.path.join(self.root, "fake-handler")
        with open(handler, "w") as f:
            f.write("#!/bin/sh\n"
                    "# A sanitizer runtime the client's engine needed is not the handler's: run without it.\n"
                    "[ -z \"$LD_PRELOAD\" ] || exec env -u LD_PRELOAD \"$0\" \"$@\"\n"
                    "# Records what the client handed off: its own process id (the client starts handlers one\n"
                    "# after the other, so the ids give the order), the handler's name, then the address.\n"
                    "printf '%%s %%s %%s\\n' \"$$\" \"$1\" \"$2\" >> '%s'\n"
                    "# and the renderer choice it was started with, which must be the user's, not the client's.\n"
                    "printf '%%s\\n' \"${GSK_RENDERER-unset}\" >> '%s'\n" % (self.handler_log, self.handler_env_log))
        os.chmod(handler, 0o755)
        defaults = []
        for name, schemes in HANDLERS.items():
            schemes = [s for s in schemes if s not in unhandled]
            if not schemes:
                continue
            with open(os.path.join(applications, "korvid-test-%s.desktop" % name), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Test %s\nExec=%s %s %%u\nNoDisplay=true\n"
                        "MimeType=%s\n" % (name, handler, name,
                                           "".join("x-scheme-handler/%s;" % s for s in schemes)))
            defaults += ["x-scheme-handler/%s=korvid-test-%s.desktop" % (s, name) for s in schemes]
        for name, types in TYPE_HANDLERS.items():
            with open(os.path.join(applications, "korvid-test-%s.desktop" % name), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Test %s\nExec=%s %s %%u\nNoDisplay=true\n"
                        "MimeType=%s\n" % (name, handler, name, "".join(t + ";" for t in types)))
            defaults += ["%s=korvid-test-%s.desktop" % (t, name) for t in types]
        for folder in (applications, config):
            with open(os.path.join(folder, "mimeapps.list"), "w") as f:
                f.write("[Default Applications]\n" + "\n".join(defaults) + "\n")

    def client_env(self, home=None, **overrides):
        home = home or self.home
        runtime = os.path.join(home, ".runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": runtime,
            # The stand's bus: GLib starts none of its own, and GIO picks handlers from the files above.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + self.bus,
            # Settings GTK writes (the file chooser's, for one) stay in memory: dconf is not on the
            # stand's bus, and where its GIO module is installed every write would fail with a warning.
            "GSETTINGS_BACKEND": "memory",
            # The network GIO watches is the sandbox's own (its routes), not a network service the
            # machine happens to run.
            "GIO_USE_NETWORK_MONITOR": "netlink",
            "LANG": "C.UTF-8",
            "LANGUAGE": "de_AT:fr",

            # One shader cache for every run on the stand, outside the profile folders under test.
            "MESA_SHADER_CACHE_DIR": os.path.join(self.root, "mesa-shader-cache"),
        }
        if self.display:
            env["DISPLAY"] = self.display
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.desktop:
            env.update(self.desktop)
        runtime_library = os.environ.get("KORVID_SANITIZER_RUNTIME")
        if runtime_library:
            # A sanitizer build: the engine's processes load the client's web-process module, which
            # needs the sanitizer runtime loaded first. LeakSanitizer checks the client at its exit; the
            # engine's and the libraries' own allocations that live until exit are suppressed (the file
            # says which and why).
            env["LD_PRELOAD"] = runtime_library
            # The client loads WebKit with dlopen once its window shows, so WebKit's thread-local storage
            # is dynamic. This runtime's record of dynamic blocks (taken from __tls_get_addr) holds
            # ranges that are not mapped, and its leak check crashes on them at exit. Without that
            # record the blocks are still scanned, as heap blocks reachable from each thread's
            # descriptor, which the check reads anyway.
            env["ASAN_OPTIONS"] = "detect_leaks=1:halt_on_error=1:intercept_tls_get_addr=0"
            env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(HERE, "lsan.supp")
            env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        for name, value in overrides.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def start(self, args=(), env=None, stderr=None):
        stderr_path = os.path.join(self.root, "stderr-%d.txt" % next(self.ids))
        if stderr is None:
            stderr = open(stderr_path, "wb")
        process = subprocess.Popen([self.client_binary, *args], env=env or self.client_env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        if hasattr(stderr, "close"):
            stderr.close()
        client = Client(self, process, stderr_path)
        self.processes.append(process)
        self.clients.append(client)
        return client

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- observation ----

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.x_env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def log(self):
        try:
            with open(self.service_log, encoding="utf-8") as f:
                # The service may be half-way through writing its newest entry: only lines it has
                # finished (ended by a line feed) are entries yet.
                return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
        except FileNotFoundError:
            return []

    def requests(self):
        return [e for e in self.log() if e["kind"] == "request"]

    def reports(self, report=None):
        return [e for e in self.log() if e["kind"] == "report" and (report is None or e["report"] == report)]

    def current_page(self):
        loaded = self.reports("loaded")
        return loaded[-1] if loaded else None

    def wait_page(self, predicate=lambda page: True, after=None, timeout=30):
        """The newest loaded document that satisfies predicate and is not the document `after`."""
        def probe():
            page = self.current_page()
            if page and (after is None or page["token"] != after["token"]) and predicate(page):
                return page
            return None
        try:
            return wait_for("a page to load", probe, timeout)
        except Timeout:
            raise Timeout("no page loaded; %s" % self.diagnostics()) from None

    def diagnostics(self):
        """What the service saw last and how each client is doing, for a failure's message."""
        tail = "\n".join(json.dumps(e)[:300] for e in self.log()[-6:])
        clients = "\n".join("client %d: exit status %s, standard error %r" % (
            c.process.pid, c.process.poll(), c.raw_stderr()[-1500:]) for c in self.clients)
        return "the service saw last:\n%s\n%s" % (tail, clients)

    def handler_renderers(self):
        """GSK_RENDERER as each started handler saw it ("unset" when it had none)."""
        with open(self.handler_env_log, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if line.endswith("\n")]

    def handed_off(self):
        """(handler, address) of every hand-off, in the order the client made them."""
        with open(self.handler_log, encoding="utf-8") as f:
            entries = [line.rstrip("\n").split(" ", 2) for line in f if line.endswith("\n")]
        order = spawn_order([int(pid) for pid, _, _ in entries])
        return [(handler, address) for _, handler, address in sorted(entries, key=lambda e: order(int(e[0])))]

    def navigate(self, address):
        """Script navigation of the current document, started once the command has reported back."""
        return self.command("() => { location.href = %s; }" % json.dumps(address))

    def command(self, code, timeout=30):
        """Runs script in the current document: which document ran it (token, href), its result and the
        error it raised."""
        ident = next(self.ids)
        body = json.dumps({"id": ident, "code": code}).encode()
        context = ssl.create_default_context(cafile=os.path.join(self.tls, "ca.crt"))
        request = urllib.request.Request("https://%s/__control/queue" % PRODUCTION, data=body, method="POST")
        urllib.request.urlopen(request, context=context, timeout=10).read()
        try:
            report = wait_for("the page to run a command",
                              lambda: next((r for r in self.reports("result") if r["data"]["id"] == ident), None),
                              timeout)
            return {"token": report["token"], "href": report["href"], "result": report["data"]["result"],
                    "error": report["data"]["error"]}
        except Timeout:
            raise Timeout("the page did not run %r; %s" % (code, self.diagnostics())) from None
