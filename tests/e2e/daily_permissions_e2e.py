"""Permission requests in the real client: a prompt in the window naming the site and the permission,
Allow and Block, the answer remembered in the profile across a restart, the Permissions API telling
the same, nothing ever granted to another host, and allowed notifications on the desktop's
notification service (a stand-in of ours on the stand's bus), whose click brings the window forward.
"""

import ctypes
import json
import os
import subprocess

import e2e
import window_reader
from cases import case
from e2e import check, equal, start_on, still_on
from harness import PRODUCTION, wait_for
from window_reader import click_widget, wait_widget

PERMISSIONS = "https://%s/permissions" % PRODUCTION
ORIGIN = "https://%s" % PRODUCTION
ANSWERS_FILE = ".local/share/app.korvid.desktop/korvid-permissions"
FILE_HEADER = "# Korvid: the answers to sites' permission requests (origin permission allow|block)\n"

QUERY = "navigator.permissions.query({name: %s}).then(status => status.state)"
# Shows a notification and answers how it went: "shown", or "error" when the page may not show one.
NOTIFY = ("new Promise(done => { const n = new Notification(%s, {body: %s});"
          " n.onshow = () => done('shown'); n.onerror = () => done('error'); })")


class NotificationService:
    """The stand-in org.freedesktop.Notifications: every Notify call it received, and clicks."""

    def __init__(self, s):
        binary = os.environ.get("KORVID_NOTIFICATION_SERVICE") or os.path.join(
            os.path.dirname(e2e.BINARY), "..", "tests", "e2e", "notification-service")
        self.process = subprocess.Popen([binary], env=s.client_env(), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        s.processes.append(self.process)
        equal(self.process.stdout.readline().strip(), "ready", "the notification service")

    def next_notification(self):
        return json.loads(self.process.stdout.readline())

    def click(self, ident, token=None):
        """The user clicks the notification; `token`: the start-up token the desktop names for it."""
        self.process.stdin.write("click %d%s\n" % (ident, " " + token if token else ""))
        self.process.stdin.flush()
        equal(self.process.stdout.readline().strip(), "clicked %d" % ident, "the service's click")


class Cover:
    """A plain window of another program over the client's, as a user's other windows are."""

    def __init__(self, display, width, height):
        self.lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                                 ctypes.c_ulong]
        self.lib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                        ctypes.POINTER(ctypes.c_uint)]
        self.lib.XFree.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display.encode())
        self.root = self.lib.XDefaultRootWindow(self.dpy)
        self.window = self.lib.XCreateSimpleWindow(self.dpy, self.root, 0, 0, width, height, 0, 0, 0x336699)
        self.lib.XMapRaised(self.dpy, self.window)
        self.lib.XSync(self.dpy, 0)

    def stacking(self):
        """The screen's top-level windows, bottom first."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.lib.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count))
        order = [children[i] for i in range(count.value)]
        if children:
            self.lib.XFree(children)
        return order

    def is_above(self, window):
        order = self.stacking()
        return order.index(self.window) > order.index(window)

    def close(self):
        self.lib.XCloseDisplay(self.dpy)


def answers_file(s):
    path = os.path.join(s.home, ANSWERS_FILE)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read()


def prompts(s, client):
    """The prompt sentences the window shows."""
    return [w["name"] for w in window_reader.widgets(s, client)
            if w["role"] == "label" and " wants to " in w["name"]]


def answer_of(s, name, before):
    """The page's report of what it was answered for `name`, the first after `before` reports."""
    return wait_for("the page's answer", lambda: next(
        (r["data"]["answer"] for r in s.reports("permission")[before:] if r["data"]["name"] == name), None))


@case
def notification_allowed_and_remembered():
    """Allow: the page is granted notifications, they reach the desktop with their title and body, a
    click on one brings the window forward, and the answer holds after a restart, asked or not."""
    with e2e.stand() as s:
        service = NotificationService(s)
        client, page = start_on(s, PERMISSIONS)
        equal(s.command(QUERY % '"notifications"')["result"], "prompt", "the query before the question")
        client.click("ask-notifications", page)
        wait_widget(s, client, "%s wants to show notifications" % ORIGIN, "label")
        click_widget(s, client, "Allow")
        equal(answer_of(s, "notifications", 0), "granted", "the page's answer")
        equal(prompts(s, client), [], "prompts after the answer")
        equal(s.command(QUERY % '"notifications"')["result"], "granted", "the query after Allow")
        equal(s.command("Notification.permission")["result"], "granted", "Notification.permission")

        s.command("window.clicked = []; 1")
        equal(s.command(NOTIFY % ('"Meeting at 3"', '"Room 4, with Bob"'))["result"], "shown", "the notification")
        notification = service.next_notification()
        equal((notification["title"], notification["body"]), ("Meeting at 3", "Room 4, with Bob"),
              "what the desktop was asked to show")
        check("default" in notification["actions"], "a click on the notification is offered: %r" % notification)

        # Another program's window covers the client's; a click on the notification brings it back.
        window = client.window()
        geometry = client.geometry()
        cover = Cover(s.display, geometry["WIDTH"], geometry["HEIGHT"])
        try:
            check(cover.is_above(window), "the other window covers the client's")
            service.click(notification["id"])
            wait_for("the client's window above the other one", lambda: not cover.is_above(window))
            wait_for("the keyboard focus in the client's window",
                     lambda: s.xdotool("getwindowfocus").strip() == str(window))
        finally:
            cover.close()
        still_on(s, page)
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")
        equal(answers_file(s), FILE_HEADER + "%s notifications allow\n" % ORIGIN, "the answers in the profile")

        # The same user starts the client again: granted from the first moment, and asking again
        # settles at once, without a prompt.
        client, page = start_on(s, PERMISSIONS)
        equal(s.command("Notification.permission")["result"], "granted", "Notification.permission after a restart")
        equal(s.command(QUERY % '"notifications"')["result"], "granted", "the query after a restart")
        before = len(s.reports("permission"))
        client.click("ask-notifications", page)
        equal(answer_of(s, "notifications", before), "granted", "the answer after a restart")
        equal(prompts(s, client), [], "prompts after a restart")
        equal(s.command(NOTIFY % ('"Again"', '"after a restart"'))["result"], "shown", "the notification")
        notification = service.next_notification()
        equal((notification["title"], notification["body"]), ("Again", "after a restart"), "the second notification")
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")


# Button of the permissions page -> the prompt's sentence, and what the page is answered after Block.
BLOCKED = [
    ("ask-notifications", "notifications", "%s wants to show notifications" % ORIGIN, "denied"),
    ("ask-geolocation", "geolocation", "%s wants to know your location" % ORIGIN, "error 1"),  # PERMISSION_DENIED
]


@case(sanitized=True, wayland=True)
def permission_blocked():
    """Block: the page is refused, the Permissions API says "denied", a notification is not shown, and
    asking again is refused without a prompt."""
    with e2e.stand() as s:
        NotificationService(s)
        client, page = start_on(s, PERMISSIONS)
        for button, name, sentence, refused in BLOCKED:
            before = len(s.reports("permission"))
            client.click(button, page)
            wait_widget(s, client, sentence, "label")
            click_widget(s, client, "Block", after=sentence)
            equal(answer_of(s, name, before), refused, "the page's answer for %s" % name)
            equal(s.command(QUERY % json.dumps(name))["result"], "denied", "the query for %s" % name)
            before = len(s.reports("permission"))
            client.click(button, page)
            equal(answer_of(s, name, before), refused, "the answer when %s is asked again" % name)
            equal(prompts(s, client), [], "prompts when %s is asked again" % name)
        equal(s.command("Notification.permission")["result"], "denied", "Notification.permission")
        equal(s.command(NOTIFY % ('"Not this"', '"one"'))["result"], "error", "a notification after Block")
        still_on(s, page)
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")
        equal(answers_file(s), FILE_HEADER + "%s notifications block\n%s geolocation block\n" % (ORIGIN, ORIGIN),
              "the answers in the profile")


@case
def permission_other_host():
    """A frame of another host asking for notifications is refused without a prompt; the service's own
    page is still asked afterwards, for its own origin, and nothing of the other host is remembered."""
    with e2e.stand() as s:
        client, page = start_on(s, PERMISSIONS + "?frame=1")
        report = wait_for("the frame's answer", lambda: (s.reports("frame-permission") or [None])[0])
        # The engine refuses a frame of another site on its own (WebKitGTK 2.50 does not even ask the
        # client); the Permissions API in such a frame is the engine's too: it asks the client with the
        # window's origin, so a frame is told what the window's document would be told.
        equal(report["data"]["answer"], "denied", "the frame's answer")
        equal(prompts(s, client), [], "prompts after the frame asked")
        client.click("ask-notifications", page)
        wait_widget(s, client, "%s wants to show notifications" % ORIGIN, "label")
        equal(prompts(s, client), ["%s wants to show notifications" % ORIGIN], "the prompts")
        click_widget(s, client, "Block")
        equal(answer_of(s, "notifications", 0), "denied", "the page's answer")
        e2e.close_normally(client)
        equal(client.stderr(), "", "standard error")
        equal(answers_file(s), FILE_HEADER + "%s notifications block\n" % ORIGIN, "the answers in the profile")
