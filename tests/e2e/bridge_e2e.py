#!/usr/bin/env python3
"""End-to-end tests of what pages receive: the script bridge and its refusals, the global API object,
the link-click interception, the local content origin and drops. The real client, real WebKitGTK and
real input, against the stand-in service inside the network sandbox.

    sandbox.py -- run.py KORVID_BINARY CASE
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e  # noqa: E402
import xsettings  # noqa: E402
from e2e import check, close_normally, equal, settle, start_on, still_on  # noqa: E402
from cases import case  # noqa: E402
from harness import PRODUCTION, wait_for  # noqa: E402


SHELL_MEMBERS = ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
                 "webviewWindow", "window"]

# What a page sees of the bridge: the API object's members, the answers to requests, and whether it
# may extend the base object prototype. Runs in the page as an expression.
BRIDGE_PROBE = r"""(async () => {
  const api = window.__KORVID__;
  const internals = window.__KORVID_INTERNALS__;
  const outcome = (promise) => promise.then((v) => ({result: v === undefined ? null : v}),
                                            (e) => ({error: String(e)}));
  Object.prototype.korvidExtension = 'extended';
  const extended = ({}).korvidExtension;
  delete Object.prototype.korvidExtension;
  return {
    members: api ? Object.keys(api) : null,
    opener: api ? Object.keys(api.opener) : null,
    openUrl: await outcome(api.opener.openUrl('https://example.org/opened-by-page')),
    openPath: await outcome(api.opener.openPath('/etc/hostname')),
    reveal: await outcome(api.opener.revealItemInDir('/etc/hostname')),
    listen: await outcome(internals.invoke('plugin:event|listen', {event: 'anything'})),
    close: await outcome(api.window.close()),
    unprefixed: await outcome(api.core.invoke('greet', {name: 'x'})),
    malformed: await outcome(window.webkit.messageHandlers.korvid.postMessage('not a request')),
    extended: extended,
    frozen: Object.isFrozen(Object.prototype),
  };
})()"""

EXPECTED_ANSWERS = {
    "openUrl": {"error": "Command plugin:opener|open_url not allowed by ACL"},
    "openPath": {"error": "Command plugin:opener|open_path not allowed by ACL"},
    "reveal": {"error": "Command plugin:opener|reveal_item_in_dir not allowed by ACL"},
    "listen": {"error": "Command plugin:event|listen not allowed by ACL"},
    "close": {"error": "Command plugin:window|close not allowed by ACL"},
    "unprefixed": {"error": "Command greet not found"},
}


def check_bridge(answers, where):
    equal(answers["members"], SHELL_MEMBERS + ["opener"], "API object members on " + where)
    equal(answers["opener"], ["openUrl", "openPath", "revealItemInDir"], "opener members on " + where)
    for name, expected in EXPECTED_ANSWERS.items():
        equal(answers[name], expected, "answer to %s on %s" % (name, where))
    check("error" in answers["malformed"], "a malformed request fails on " + where)
    equal(answers["extended"], "extended", "prototype extension on " + where)
    equal(answers["frozen"], False, "prototype frozen on " + where)


@case(sanitized=True)
def bridge_refusals():
    """Every request from the service's pages is refused with its text; nothing opens, the window stays."""
    with e2e.stand() as s:
        client, login = start_on(s, "/login")
        window = client.window()
        pages = [login]
        for path in ("/lab", "/page?second=1", None):
            page = pages[-1]
            answers = s.command(BRIDGE_PROBE)
            equal(answers["error"], None, "the probe on " + page["href"])
            equal(answers["href"], page["href"], "the probe's document")
            check_bridge(answers["result"], page["href"])
            if path:
                s.navigate(path)
                pages.append(s.wait_page(lambda p, path=path: p["href"].endswith(path), after=page))
        # The refused requests opened nothing: the only hand-off is the marker sent after them.
        marker = settle(s, 1)
        equal(s.handed_off(), [marker], "hand-offs")
        still_on(s, pages[-1])
        equal(client.windows(), [window], "windows")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# The link-click interception, by real clicks on /links (?base=<target> adds a base element).
# (page's base target, link, modifier key, mouse button, taken by the interception, hand-offs it causes)
# A taken click is cancelled before the page's own listener sees it and reaches the popup hook as a
# window.open; one that is left alone goes the engine's own way (a navigation or a new window), which
# the policy hooks decide as ever.
INTERCEPTION = [
    (None, "own-blank", None, 1, True, [("browser", "https://example.org/own-blank")]),
    (None, "relative-blank", None, 1, True, [("browser", "https://%s/page?relative=1" % PRODUCTION)]),
    (None, "open-shadow", None, 1, True, [("browser", "https://example.org/in-open-shadow")]),
    # A closed shadow tree hides its nodes from the event path that listeners outside it see, so the
    # engine's own new-window road takes the click to the popup hook instead.
    (None, "closed-shadow", None, 1, False, [("browser", "https://example.org/in-closed-shadow")]),
    (None, "own-named", None, 1, False, [("browser", "https://example.org/own-named")]),
    (None, "own-named", "ctrl", 1, True, [("browser", "https://example.org/own-named")]),
    (None, "no-target", None, 1, False, [("browser", "https://example.org/no-target")]),
    (None, "empty-target", None, 1, False, [("browser", "https://example.org/empty-target")]),
    (None, "empty-target", "shift", 1, True, [("browser", "https://example.org/empty-target")]),
    (None, "mailto-plain", "ctrl", 1, True, [("mail", "mailto:plain@example.org")]),
    (None, "mailto-plain", "shift", 1, True, [("mail", "mailto:plain@example.org")]),
    (None, "mailto-plain", "alt", 1, False, [("mail", "mailto:plain@example.org")]),
    (None, "mailto-plain", None, 2, False, [("mail", "mailto:plain@example.org")]),
    (None, "sms-blank", None, 1, False, [("messages", "sms:+15550142")]),
    (None, "cancelled", None, 1, None, []),
    ("_blank", "no-target", None, 1, True, [("browser", "https://example.org/no-target")]),
    ("_blank", "own-named", None, 1, False, [("browser", "https://example.org/own-named")]),
    ("_blank", "own-named", "shift", 1, True, [("browser", "https://example.org/own-named")]),
    ("_blank", "empty-target", None, 1, False, [("browser", "https://example.org/empty-target")]),
    ("_blank", "own-blank", None, 1, True, [("browser", "https://example.org/own-blank")]),
]


@case
def link_click_interception():
    with e2e.stand() as s:
        client, page = start_on(s, "https://%s/links" % PRODUCTION)
        window = client.window()
        expected = []
        serial = 0
        failures = []
        for base, element, modifier, button, taken, handed in INTERCEPTION:
            path = "/links" if base is None else "/links?base=" + base
            if not page["href"].endswith(path):
                s.navigate(path)
                page = s.wait_page(lambda p, path=path: p["href"].endswith(path), after=page)
            clicks = len(s.reports("click"))
            if modifier:
                s.xdotool("keydown", modifier)
            try:
                box = page["data"]["positions"][element]
                client.click_at(box["x"] + min(box["w"] / 2, 40), box["y"] + box["h"] / 2, button=button)
            finally:
                if modifier:
                    s.xdotool("keyup", modifier)
            what = "%s click on %s (base %s)" % (modifier or "button %d" % button, element, base)
            kind = "click" if button == 1 else "auxclick"
            seen = wait_for("the page to see the " + what,
                            lambda: [r for r in s.reports("click")[clicks:] if r["data"]["kind"] == kind])
            if taken is not None and seen[0]["data"]["prevented"] != taken:
                failures.append("%s: taken %r, expected %r" % (what, seen[0]["data"]["prevented"], taken))
            expected += handed
            serial += 1
            expected.append(settle(s, serial))
            got = s.handed_off()
            if got != expected:
                failures.append("%s: hand-offs %r, expected %r" % (what, got[len(expected) - 1 - len(handed):],
                                                                    handed))
                expected = got
            still_on(s, page)
        check(not failures, "\n".join(failures))
        equal(client.windows(), [window], "windows")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


EMBEDDED_PAGE = "<!doctype html><html><body></body></html>\n"
LOCAL_PATHS = ["", "/", "/index.html", "/index", "/deep/er/and/deeper", "/deep/er/and/deeper/",
               "/no-such-file.js", "/x.html/", "/a?query=1#fragment"]


@case
def local_content():
    """Every path on the local content origin serves the embedded page, bare, with the bridge refusing
    there too; the client itself never goes there."""
    with e2e.stand() as s:
        probe = os.environ.get("KORVID_LOCAL_CONTENT_PROBE") or os.path.join(
            os.path.dirname(e2e.BINARY), "..", "tests", "e2e", "local-content-probe")
        addresses = ["korvid://localhost" + path for path in LOCAL_PATHS]
        # Another host on the scheme is not the origin: it fails, and the probe says so last.
        result = subprocess.run([probe, BRIDGE_PROBE, *addresses, "korvid://elsewhere/"], env=s.client_env(),
                                capture_output=True, text=True, timeout=60)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        equal([line["address"] for line in lines], addresses + ["korvid://elsewhere/"],
              "addresses probed (the probe exited with %d: %s)" % (result.returncode, result.stderr[-2000:]))
        for line in lines[:-1]:
            where = line["address"]
            equal(line.get("load_error"), None, "load of " + where)
            equal((line["status"], line["mime"], line["headers"]), (200, "text/html", []), "response of " + where)
            equal(line["bytes"], EMBEDDED_PAGE, "document of " + where)
            equal(len(line["bytes"].encode()), 42, "document size of " + where)
            check_bridge(line["script"], where)
        check("load_error" in lines[-1], "another host on the scheme fails")
        equal(result.returncode, 1, "the probe's status (one address failed)")

        # The client refuses to go there, in the window and in a frame, and hands nothing off.
        client, frame_page = start_on(s, "https://%s/local-frame" % PRODUCTION)
        frame = s.command("(() => { const d = document.getElementById('local').contentDocument;"
                          " return d ? [d.URL, d.documentElement.outerHTML] : null; })()")
        equal(frame["result"], ["about:blank", "<html><head></head><body></body></html>"],
              "the frame's document (its navigation was refused)")
        s.navigate("korvid://localhost/index.html")
        marker = settle(s, 1)
        equal(s.handed_off(), [marker], "hand-offs")
        still_on(s, frame_page)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def file_drop():
    """A file dragged from another program and dropped on the page: neither the drop nor the file
    reaches the page or the engine (which would open the file), and the window stays where it was.
    The page does see the drag pass over it (dragenter and dragover, without the files): the web
    view's own drop target hears of it before the window's can take it."""
    with e2e.stand() as s:
        client, zone = start_on(s, "https://%s/drop-zone" % PRODUCTION)
        window = client.window()
        dropped = os.path.join(s.root, "dropped.txt")
        with open(dropped, "w") as f:
            f.write("not for the page\n")
        source_binary = os.environ.get("KORVID_DRAG_SOURCE") or os.path.join(
            os.path.dirname(e2e.BINARY), "..", "tests", "e2e", "drag-source")
        source = subprocess.Popen([source_binary, dropped], env=s.client_env(), stdout=subprocess.PIPE,
                                  text=True)
        s.processes.append(source)
        equal(source.stdout.readline().strip(), "ready", "the drag source")
        source_window = wait_for("the drag source's window",
                                 lambda: s.xdotool("search", "--name", "^drag-source$", check=False).split())[0]
        # No window manager: the windows are placed by hand, side by side.
        s.xdotool("windowmove", "--sync", source_window, "1350", "100")
        geometry = client.geometry()
        # Press on the source, move over the page in steps as a hand would, and let go over the page.
        s.xdotool("mousemove", "--sync", "1400", "140")
        s.xdotool("mousedown", "1")
        for x in range(1390, geometry["X"] + 300, -60):
            s.xdotool("mousemove", "--sync", str(x), str(geometry["Y"] + 200))
            time.sleep(0.03)
        s.xdotool("mouseup", "1")
        equal(source.stdout.readline().strip(), "end", "how the drag ended (the window took the drop)")
        marker = settle(s, 1)
        reports = [r["data"] for r in s.reports("drag")]
        equal([r for r in reports if r["kind"] == "drop"], [], "drop events the page received")
        equal([r["files"] for r in reports if r["files"]], [], "files the page saw")
        equal(s.handed_off(), [marker], "hand-offs")
        equal([r["path"] for r in s.requests()], ["/login", "/drop-zone"], "requests the service saw")
        still_on(s, zone)
        equal(client.windows(), [window], "windows")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


DARK_QUERY = "matchMedia('(prefers-color-scheme: dark)').matches"


@case
def theme_follow_up():
    """The desktop switches between light and dark while the client runs (the theme its settings
    manager announces over XSETTINGS, as GNOME's, Xfce's or xsettingsd do on X11): the page's preferred
    colour scheme follows, and the page is told through matchMedia."""
    with e2e.stand() as s:
        desktop = xsettings.XSettings(s.display)
        try:
            desktop.set({"Net/ThemeName": "Adwaita"})
            client, page = start_on(s, "https://%s/page" % PRODUCTION)
            equal(s.command(DARK_QUERY)["result"], False, "dark preferred under a light theme")
            s.command("matchMedia('(prefers-color-scheme: dark)').addEventListener('change',"
                      " (e) => window.korvidReport('scheme', {dark: e.matches}))")
            for told, (theme, dark) in enumerate((("Adwaita-dark", True), ("Adwaita", False),
                                                   ("Adwaita-dark", True)), start=1):
                desktop.set({"Net/ThemeName": theme})
                wait_for("the page to prefer %s" % ("dark" if dark else "light"),
                         lambda dark=dark: s.command(DARK_QUERY)["result"] == dark)
                # The engine tells the page of a change when it next draws, against what it last told:
                # the next switch waits for this one's report (over the network), as a user's would
                # come long after the page has drawn.
                wait_for("the page's report of change %d" % told,
                         lambda told=told: len(s.reports("scheme")) >= told)
            equal([r["data"]["dark"] for r in s.reports("scheme")], [True, False, True],
                  "changes the page was told of")
            still_on(s, page)
            close_normally(client)
            equal(client.stderr(), "", "standard error")
        finally:
            desktop.close()


@case
def theme_follow_up_portal():
    """The desktop switches its style through the settings portal (org.freedesktop.appearance
    color-scheme, as current GNOME and KDE desktops and Wayland sessions do): the page follows too."""
    with e2e.stand() as s:
        portal_binary = os.environ.get("KORVID_SETTINGS_PORTAL") or os.path.join(
            os.path.dirname(e2e.BINARY), "..", "tests", "e2e", "settings-portal")
        # The desktop starts dark: the page is dark from its first load on.
        portal = subprocess.Popen([portal_binary, "1"], env=s.client_env(), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        s.processes.append(portal)
        equal(portal.stdout.readline().strip(), "ready", "the settings portal")
        client, page = start_on(s, "https://%s/page" % PRODUCTION)
        wait_for("the page to prefer dark at start", lambda: s.command(DARK_QUERY)["result"] is True)
        # 2: prefer light; 1: prefer dark; 0: no preference, which GTK's default theme reads as light.
        for value, dark in ((2, False), (1, True), (0, False)):
            portal.stdin.write("%d\n" % value)
            portal.stdin.flush()
            equal(portal.stdout.readline().strip(), "set %d" % value, "the portal's announcement")
            wait_for("the page to prefer %s" % ("dark" if dark else "light"),
                     lambda dark=dark: s.command(DARK_QUERY)["result"] == dark)
        still_on(s, page)
        close_normally(client)
        equal(client.stderr(), "", "standard error")
        portal.stdin.close()
