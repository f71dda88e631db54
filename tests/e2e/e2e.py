#!/usr/bin/env python3
"""End-to-end tests of the real client: the shipped binary, real WebKitGTK, real input, against the
stand-in service inside the network sandbox.

    sandbox.py -- run.py KORVID_BINARY CASE

Each case starts its own service, X server and client, and checks what a user or the service would
see: the window, the service's request log, the default handlers' log, standard error, exit status.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import service  # noqa: E402
from cases import case  # noqa: E402
from harness import DEVELOPMENT, PRODUCTION, USER_AGENT, wait_for  # noqa: E402

BINARY = None


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def equal(actual, expected, what):
    if actual != expected:
        raise AssertionError("%s: expected %r, got %r" % (what, expected, actual))


def stand(**options):
    return harness.Stand(BINARY, **options)


LAB = "https://%s/lab" % PRODUCTION


def start_on(s, path=LAB, args=(), **start_options):
    """Starts the client and moves it, by script, from the login page to `path`."""
    client = s.start(args, **start_options)
    client.window()
    first = s.wait_page()
    if path != "/login":
        s.navigate(path)
        first = s.wait_page(lambda p: p["href"] == path, after=first)
    return client, first


def still_on(s, page):
    """The window still shows the very document `page` (same load, same address)."""
    result = s.command("location.href")
    equal((result["token"], result["href"]), (page["token"], page["href"]), "document after a refusal")


def settle(s, serial):
    """Hands off a marker through a script navigation and waits for it: everything the client was
    asked before the marker has been decided by then (the loop decides one request at a time)."""
    marker = "https://example.org/settle-%d" % serial
    s.navigate(marker)
    wait_for("the marker hand-off", lambda: ("browser", marker) in s.handed_off())
    return ("browser", marker)


def fill(s, client, page, element, text):
    """Clicks into a field, waits for the caret as a user would, types, and waits to see the text."""
    client.click(element, page)
    wait_for("the caret in " + element, lambda: s.command("document.activeElement.id")["result"] == element)
    client.type(text)
    wait_for("the text in " + element,
             lambda: s.command("document.getElementById(%r).value" % element)["result"] == text)


def log_in(s, client, login):
    """Logs in on the login page `login` as a user does, and returns the home page it leads to."""
    fill(s, client, login, "user", service.USER)
    fill(s, client, login, "password", service.PASSWORD)
    client.click("submit", login)
    return s.wait_page(lambda p: p["href"] == "https://%s/home" % PRODUCTION, after=login)


def close_normally(client):
    client.close()
    equal(client.wait(), 0, "exit status after closing the window")


# ---- start, window, identity ----------------------------------------------------------------------


@case(sanitized=True)
def normal_start():
    with stand() as s:
        client = s.start()
        window = client.window()
        page = s.wait_page()
        equal(client.windows(), [window], "visible windows")
        equal(client.title(), "Korvid", "window title")
        geometry = client.geometry()
        equal((geometry["WIDTH"], geometry["HEIGHT"]), (1280, 850), "content size")
        check("program specified minimum size: 350 by 500" in client.xprop("WM_NORMAL_HINTS"),
              "minimum size hint: " + client.xprop("WM_NORMAL_HINTS"))
        check('"app.korvid.desktop"' in client.xprop("WM_CLASS"), "window class: " + client.xprop("WM_CLASS"))
        first = s.requests()[0]
        equal((first["method"], first["host"], first["path"]), ("GET", PRODUCTION, "/login"), "first request")
        equal(first["user_agent"], USER_AGENT, "user agent")
        equal(page["data"]["ua"], USER_AGENT, "navigator.userAgent")
        equal(page["href"], "https://%s/login" % PRODUCTION, "shown page")
        equal(page["data"]["inner"], [1280, 850], "viewport")
        # The engine's languages come from the user's interface language (LANGUAGE=de_AT:fr).
        check(first["accept_language"].startswith("de-AT"), "Accept-Language " + first["accept_language"])
        equal(page["data"]["languages"][0], "de-AT", "navigator.languages")
        close_normally(client)
        equal(client.stderr(), "", "standard error")
        equal(s.handed_off(), [], "hand-offs")


@case
def development_mode():
    with stand() as s:
        client = s.start(["--devmode"])
        page = s.wait_page()
        first = s.requests()[0]
        equal((first["host"], first["path"]), (DEVELOPMENT, "/login"), "first request in development mode")
        equal(first["user_agent"], USER_AGENT + " KorvidDev", "development user agent")
        s.navigate("/lab")
        lab = s.wait_page(lambda p: p["href"] == "https://%s/lab" % DEVELOPMENT, after=page)
        client.click("other-service-host", lab)
        wait_for("the production host handed off",
                 lambda: ("browser", "https://%s/other?x=1" % PRODUCTION) in s.handed_off())
        still_on(s, lab)
        client.click("same-host-query", lab)
        s.wait_page(lambda p: p["href"] == "https://%s/page?q=1#frag" % DEVELOPMENT, after=lab)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- the navigation policy ------------------------------------------------------------------------

H = PRODUCTION
# Element of the lab page -> where the window ends up (a path on the service host), or None.
STAYS = [
    ("same-page", "https://%s/lab?visit=2" % H),
    ("same-host-query", "https://%s/page?q=1#frag" % H),
    ("same-host-port", "https://%s:8443/page?port=1" % H),
    ("same-host-capitals", "https://%s/page?capitals=1" % H),
    ("redirect-inside", "https://%s/page?redirected=1" % H),
    ("submit-same", "https://%s/page?form=1" % H),
]
# Element -> (handler, exact address it receives). The window stays on the lab page.
HANDED_OFF = [
    ("http-same-host", "browser", "http://%s/page?http=1" % H),
    ("sub-domain", "browser", "https://www.%s/sub" % H),
    ("trailing-dot", "browser", "https://%s./dot" % H),
    ("ip-address", "browser", "https://127.0.0.1/ip"),
    ("other-service-host", "browser", "https://%s/other?x=1" % DEVELOPMENT),
    ("https-other", "browser", "https://example.org/a%20b/c?d=e&f#g"),
    ("http-other", "browser", "http://example.net/plain"),
    ("https-idn", "browser", "https://xn--bcher-kva.example/buch"),
    ("mailto", "mail", "mailto:someone@example.org?subject=Hi%20there"),
    ("tel", "phone", "tel:+1-555-0100"),
    ("sms", "messages", "sms:+15550100?body=hello"),
    ("redirect-outside", "browser", "https://example.com/landing?r=1"),
    ("redirect-mailto", "mail", "mailto:redirected@example.org"),
    ("submit-get", "browser", "https://example.org/search?q=a+b"),
    ("submit-post", "browser", "https://example.org/post"),
]
# Elements whose address is neither shown nor handed off.
REFUSED = ["about-blank", "data", "file", "ftp", "custom", "javascript"]


@case(sanitized=True)
def navigation_allowed():
    with stand() as s:
        client, lab = start_on(s)
        for element, address in STAYS:
            client.click(element, lab)
            page = s.wait_page(lambda p: p["href"] == address, after=lab)
            s.navigate(LAB)
            lab = s.wait_page(lambda p: p["href"] == LAB, after=page)
        # Credentials in the address do not change the host: allowed, and the service is asked.
        client.click("same-host-userinfo", lab)
        wait_for("the request with user info", lambda: any(
            r["path"] == "/page?userinfo=1" for r in s.requests()))
        equal(s.handed_off(), [], "hand-offs")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(sanitized=True)
def navigation_handed_off():
    with stand() as s:
        client, lab = start_on(s)
        expected = []
        for element, handler, address in HANDED_OFF:
            client.click(element, lab)
            wait_for("%s handed to %s" % (address, handler), lambda: (handler, address) in s.handed_off())
            expected.append((handler, address))
            still_on(s, lab)
        # A script navigation to a web address is the window's own (its document announces it), decided
        # like a click. One to a mail address announces nothing, and a frame's script could start it as
        # well: without the user it goes nowhere. With the user's click in the window's document behind
        # it, it is the window's own again.
        s.navigate("https://example.org/script")
        expected.append(("browser", "https://example.org/script"))
        s.navigate("mailto:script@example.org")
        client.click("mail-by-script", lab)
        expected.append(("mail", "mailto:clicked-script@example.org"))
        wait_for("the clicked script's address", lambda: ("mail", "mailto:clicked-script@example.org") in s.handed_off())
        expected.append(settle(s, 1))
        still_on(s, lab)
        equal(sorted(s.handed_off()), sorted(expected), "everything handed off, each once")
        # The client may pick a renderer for itself; the handlers start with the user's environment.
        wait_for("every handler's environment line", lambda: len(s.handler_renderers()) == len(expected))
        equal(set(s.handler_renderers()), {"unset"}, "GSK_RENDERER as the handlers saw it")
        # No request of these ever reached the service: only the start, the lab page and the redirects.
        paths = [r["path"] for r in s.requests()]
        equal(paths, ["/login", "/lab", "/redirect?to=https://example.com/landing%3Fr%3D1",
                      "/redirect?to=mailto:redirected@example.org"], "requests the service saw")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(sanitized=True)
def navigation_refused():
    with stand() as s:
        client, lab = start_on(s)
        for element in REFUSED:
            client.click(element, lab)
        marker = settle(s, 1)
        still_on(s, lab)
        equal(s.handed_off(), [marker], "hand-offs")
        # Same-document changes are not navigations: same document, no request, nothing handed off.
        client.click("fragment", lab)
        # The click comes from the X server and the command from the service: the fragment change is
        # seen before the next step starts, or the two could land in either order.
        wait_for("the fragment", lambda: s.command("location.hash")["result"] == "#section-2")
        s.command("history.pushState({}, '', '/pushed')")
        result = s.command("location.href")
        equal((result["token"], result["href"]), (lab["token"], "https://%s/pushed" % H), "after pushState")
        equal(s.handed_off(), [marker], "hand-offs after same-document changes")
        equal([r["path"] for r in s.requests()], ["/login", "/lab"], "requests the service saw")
        equal(client.windows(), [client.window()], "windows")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- the popup policy ----------------------------------------------------------------------------

POPUPS_HANDED_OFF = [
    ("https://%s/page?popup=1" % H, "browser", "https://%s/page?popup=1" % H),
    ("http://example.net/p", "browser", "http://example.net/p"),
    ("HTTPS://Example.ORG:443/x y", "browser", "https://example.org/x%20y"),
    ("mailto:popup@example.org", "mail", "mailto:popup@example.org"),
    ("tel:+15550111", "phone", "tel:+15550111"),
    ("sms:+15550112", "messages", "sms:+15550112"),
]
POPUPS_DENIED = ["about:blank", "data:text/html,x", "file:///etc/hostname", "ftp://example.org/f",
                 "korvid-test:popup"]


@case(sanitized=True)
def popups():
    with stand() as s:
        client, lab = start_on(s, "https://%s/popups" % PRODUCTION)
        window = client.window()
        # Real clicks: a script popup with an address, one without, and target=_blank links.
        client.click("open-https", lab)
        wait_for("the popup handed off", lambda: ("browser", "https://example.org/popup") in s.handed_off())
        client.click("open-blank", lab)
        client.click("open-sms", lab)
        wait_for("the sms popup handed off", lambda: ("messages", "sms:+15550123") in s.handed_off())
        expected = [("browser", "https://example.org/popup"), ("messages", "sms:+15550123")]
        for requested, handler, address in POPUPS_HANDED_OFF:
            s.command("window.open(%r)" % requested)
            wait_for("popup %s" % requested, lambda: (handler, address) in s.handed_off())
            expected.append((handler, address))
        for requested in POPUPS_DENIED:
            s.command("window.open(%r)" % requested)
        # Nothing throttles a page that asks again and again.
        s.command("for (let i = 0; i < 3; i++) window.open('tel:+15550999')")
        expected += [("phone", "tel:+15550999")] * 3
        expected.append(settle(s, 1))
        wait_for("every repeated popup", lambda: s.handed_off().count(("phone", "tel:+15550999")) == 3)
        still_on(s, lab)
        equal(sorted(s.handed_off()), sorted(expected), "popups handed off")
        equal(client.windows(), [window], "windows: no popup ever opens")
        s.navigate(LAB)
        lab = s.wait_page(lambda p: p["href"] == LAB, after=lab)
        for element, address in (("blank-https", "https://example.org/blank-target"),
                                 ("blank-same-host", "https://%s/page?blank=1" % H),
                                 ("blank-sms", "sms:+15550199"),
                                 ("submit-blank", "https://example.org/blank-form?")):
            client.click(element, lab)
            handler = "messages" if address.startswith("sms:") else "browser"
            wait_for("new-window link %s" % element, lambda: (handler, address) in s.handed_off())
        still_on(s, lab)
        equal(client.windows(), [window], "windows after new-window links")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- hand-off failures ---------------------------------------------------------------------------

@case
def failed_hand_off():
    with stand(unhandled=("sms",)) as s:
        client, lab = start_on(s)
        reason = s.gio_error("sms:+15550100?body=hello")
        check(reason, "GIO hands an sms address off although no handler is registered")
        url_line = "Failed to open external URL: %s\n" % reason
        popup_line = "Failed to open external popup: %s\n" % reason
        client.click("sms", lab)
        wait_for("the navigation's report", lambda: client.stderr() == url_line)
        s.command("window.open('sms:+15550113')")
        wait_for("the popup's report", lambda: client.stderr() == url_line + popup_line)
        marker = settle(s, 1)
        still_on(s, lab)
        equal(s.handed_off(), [marker], "hand-offs")
        close_normally(client)
        equal(client.stderr(), url_line + popup_line, "standard error")


@case
def closed_stderr():
    with stand(unhandled=("sms",)) as s:
        read, write = os.pipe()
        os.close(read)  # nobody will ever read the client's reports
        client, lab = start_on(s, stderr=os.fdopen(write, "wb"))
        for _ in range(3):
            client.click("sms", lab)
            s.command("window.open('sms:+15550114')")
        client.click("tel", lab)
        wait_for("the next hand-off", lambda: ("phone", "tel:+1-555-0100") in s.handed_off())
        still_on(s, lab)
        close_normally(client)


# ---- profile -------------------------------------------------------------------------------------


@case(wayland=True)
def login_survives_restart():
    with stand() as s:
        client = s.start()
        home = log_in(s, client, s.wait_page())
        check("welcome" in home["data"]["positions"], "home page shows the welcome")
        close_normally(client)
        count = len(s.requests())
        again = s.start()
        page = s.wait_page(lambda p: p["href"] == "https://%s/home" % PRODUCTION, after=home)
        first = s.requests()[count]
        equal((first["path"], first["session"]), ("/login", True), "first request of the second run")
        check(page["token"] != home["token"], "a new document")
        close_normally(again)
        equal(client.stderr() + again.stderr(), "", "standard error")


@case
def profile_created():
    with stand() as s:
        data = os.path.join(s.root, "fresh", "a", "b", "data")
        cache = os.path.join(s.root, "fresh", "c", "cache")
        client = s.start(env=s.client_env(XDG_DATA_HOME=data, XDG_CACHE_HOME=cache))
        client.window()
        s.wait_page()
        check(os.path.isdir(os.path.join(data, "app.korvid.desktop")), "data folder created with its parents")
        check(os.path.isdir(os.path.join(cache, "app.korvid.desktop")), "cache folder created with its parents")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def profile_path_taken_by_file():
    """What stands at the profile path is the user's: it is left as it is, and an engine that cannot keep
    its profile there does not start (no window, one report, status 101)."""
    with stand() as s:
        data = os.path.join(s.home, ".local", "share")
        path = os.path.join(data, "app.korvid.desktop")
        with open(path, "w") as f:
            f.write("not a folder\n")
        client = s.start(env=s.client_env(LANGUAGE=None))
        equal(client.wait(), 101, "exit status")
        equal(client.stderr(), "Failed to setup app: error encountered during setup hook: "
              "failed to create webview: Not a directory (os error 20)\n", "standard error")
        with open(path) as f:
            equal(f.read(), "not a folder\n", "the file standing at the profile path")
        equal(client.windows(), [], "windows")
        equal(s.requests(), [], "requests")


@case
def engine_library_unusable():
    """The client loads WebKit once its window shows. A library under the engine's name that lacks the
    engine's functions (a broken installation) ends the start with one report, status 101, and
    nothing sent."""
    engine = os.environ.get("KORVID_ENGINE_LIBRARY", "")
    # A build configured with KORVID_DELAY_LOAD_ENGINE=OFF links the engine: the dynamic linker refuses
    # such a library before the client runs, and this case does not apply to it.
    check(engine != "", "the client under test loads its engine itself (KORVID_ENGINE_LIBRARY is set)")
    with stand() as s:
        folder = os.path.join(s.root, "broken-engine")
        os.makedirs(folder)
        with open(os.path.join(folder, "empty.c"), "w") as f:
            f.write("int broken_engine;\n")
        subprocess.run(["cc", "-shared", "-fPIC", f"-Wl,-soname,{engine}", "-o", os.path.join(folder, engine),
                        os.path.join(folder, "empty.c")], check=True)
        client = s.start(env=s.client_env(LD_LIBRARY_PATH=folder))
        equal(client.wait(), 101, "exit status")
        stderr = client.stderr()
        check(re.fullmatch(r"Failed to setup app: error encountered during setup hook: failed to create webview: "
                           + re.escape(engine) + r": undefined symbol: \w+\n", stderr) is not None,
              f"standard error names the library and a function it lacks ({stderr!r})")
        equal(s.requests(), [], "requests")


# ---- start-up failures ---------------------------------------------------------------------------


@case
def no_display():
    with stand() as s:
        for overrides, reason in (
                ({"DISPLAY": None, "WAYLAND_DISPLAY": None},
                 "cannot open a display: neither WAYLAND_DISPLAY nor DISPLAY is set"),
                ({"DISPLAY": ":4242", "WAYLAND_DISPLAY": None}, "cannot open display DISPLAY=:4242")):
            client = s.start(env=s.client_env(**overrides))
            equal(client.wait(), 101, "exit status without a display")
            equal(client.stderr(), "Failed to start Korvid: %s\n" % reason, "standard error")
        equal(s.requests(), [], "requests")


@case
def profile_not_creatable():
    with stand() as s:
        blocker = os.path.join(s.root, "blocker")
        with open(blocker, "w") as f:
            f.write("a file where a folder would go\n")
        # The system's text is in the user's language; this user reads English.
        client = s.start(env=s.client_env(XDG_DATA_HOME=os.path.join(blocker, "share"), LANGUAGE=None))
        equal(client.wait(), 101, "exit status")
        equal(client.stderr(), "Failed to setup app: error encountered during setup hook: "
              "Not a directory (os error 20)\n", "standard error")
        equal(client.windows(), [], "windows")
        equal(s.requests(), [], "requests")


# ---- engine settings -----------------------------------------------------------------------------


@case
def no_zoom_no_devtools():
    with stand() as s:
        client = s.start()
        page = s.wait_page()
        probe = "[innerWidth, innerHeight, devicePixelRatio, visualViewport.scale]"
        before = s.command(probe)["result"]
        equal(before, [1280, 850, 1, 1], "viewport before")
        client.click_at(600, 600)
        for keys in (["ctrl+plus"], ["ctrl+equal"], ["ctrl+minus"], ["F12"], ["ctrl+shift+i"],
                     ["ctrl+shift+c"], ["ctrl+shift+j"], ["ctrl+shift+d"]):
            client.key(*keys)
        s.xdotool("keydown", "ctrl")
        for button in ("4", "4", "5"):
            s.xdotool("click", button)
        s.xdotool("keyup", "ctrl")
        result = s.command(probe)
        equal(result["result"], before, "viewport after zoom and developer-tools keys")
        equal(result["token"], page["token"], "same document")
        equal(client.windows(), [client.window()], "windows: no inspector")
        close_normally(client)


@case
def media_autoplay():
    with stand() as s:
        client = s.start()
        page = s.wait_page()
        # No click has happened on this page: a blocked autoplay rejects play() at once with
        # NotAllowedError; anything else (playing, still buffering, no sound device) means it was allowed.
        outcome = s.command("""(async () => {
            const audio = new Audio('/tone.wav');
            const timeout = new Promise(resolve => setTimeout(() => resolve('pending'), 3000));
            try { return await Promise.race([audio.play().then(() => 'playing'), timeout]); }
            catch (e) { return e.name; }
        })()""")
        equal(outcome["token"], page["token"], "the document that played")
        check(outcome["result"] != "NotAllowedError", "media autoplay without a gesture was refused")
        close_normally(client)


# ---- hostile pages -------------------------------------------------------------------------------

# What a page may throw at the window (as a script navigation, then as a popup): the address, and what
# must reach a handler - None for a silent refusal. Popups hand off service-host addresses too. A script
# navigation to a mail or telephone address fires no navigate event, so nothing tells the window's script
# from a frame's: without the user's action it is refused (NOT_BY_SCRIPT), while a popup hands it off.
HOSTILE = [
    ("https://%s.evil.example/" % H, ("browser", "https://%s.evil.example/" % H)),
    ("https://evil.example/@%s" % H, ("browser", "https://evil.example/@%s" % H)),
    ("https://%s@evil.example/x" % H, ("browser", "https://%s@evil.example/x" % H)),
    ("https://%s.:443/" % H.upper(), ("browser", "https://%s./" % H)),
    ("http://%s:443/" % H, ("browser", "http://%s:443/" % H)),
    ("https://[0:0::1]/v6", ("browser", "https://[::1]/v6")),
    ("https://0x7f.1/hex", ("browser", "https://127.0.0.1/hex")),
    ("https://xn--pple-43d.com/", ("browser", "https://xn--pple-43d.com/")),
    ("https://example.org/%zz/\\u00e4 \\u00f6\\t?\\u00fc#\\u00df",
     ("browser", "https://example.org/%zz/%C3%A4%20%C3%B6?%C3%BC#%C3%9F")),
    ("https://example.org/" + "x" * 20000, ("browser", "https://example.org/" + "x" * 20000)),
    ("mailto:" + "a" * 2000 + "@example.org", ("mail", "mailto:" + "a" * 2000 + "@example.org")),
    ("tel:%2B1%20555", ("phone", "tel:%2B1%20555")),
    ("view-source:https://%s/lab" % H, None),
    ("javascript:void(0)", None),
    ("korvid-test:x", None),
    ("intent://x#Intent;end", None),
    ("chrome://settings", None),
    ("file:///etc/passwd", None),
    ("data:text/html;base64,PGgxPmhpPC9oMT4=", None),
    ("about:blank#x", None),
]


NOT_BY_SCRIPT = {"mail", "phone", "messages"}


@case
def hostile_pages():
    with stand() as s:
        client, lab = start_on(s)
        window = client.window()
        expected = []
        for address, outcome in HOSTILE:
            # json.dumps would escape differently; the table's escapes are JavaScript escapes.
            s.command("() => { location.href = '%s'; }" % address)
            if outcome and outcome[0] not in NOT_BY_SCRIPT:
                # One at a time, as a page would: a navigation started before the last has been
                # decided replaces it, in the engine as in any browser.
                wait_for("%s handed off" % address[:80], lambda: outcome in s.handed_off())
                expected.append(outcome)
        # A blob address made by the page itself, and an address that is not a URL at all.
        s.command("() => { location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'})); }")
        refused = s.command("location.href = 'https://%s:99999/'" % H)
        check(refused["error"], "an invalid address is rejected by the page's own URL parser")
        expected.append(settle(s, 1))
        wait_for("every navigation decided", lambda: len(s.handed_off()) == len(expected))
        still_on(s, lab)
        for address, outcome in HOSTILE:
            s.command("window.open('%s')" % address)
            if outcome:
                expected.append(outcome)
        s.command("window.open('https://%s/home')" % H)
        expected.append(("browser", "https://%s/home" % H))
        expected.append(settle(s, 2))
        wait_for("every popup decided", lambda: len(s.handed_off()) == len(expected))
        still_on(s, lab)
        equal(sorted(s.handed_off()), sorted(expected), "hand-offs")
        equal(client.windows(), [window], "windows")
        equal([r["path"] for r in s.requests()], ["/login", "/lab"], "requests the service saw")
        # A page cannot close the window it did not open.
        s.command("window.close()")
        still_on(s, lab)
        equal(client.windows(), [window], "windows after window.close()")
        # A refresh instruction is a navigation like any other.
        s.navigate("/refresh")
        leaving = s.wait_page(lambda p: p["href"].endswith("/refresh"), after=lab)
        wait_for("the refresh handed off", lambda: ("browser", "https://example.org/refreshed") in s.handed_off())
        still_on(s, leaving)
        # An endless redirect ends in the engine's error page; the client carries on.
        s.navigate("/loop")
        wait_for("the redirect loop", lambda: sum(r["path"] == "/loop" for r in s.requests()) > 3)
        equal(client.windows(), [window], "windows after a redirect loop")
        check(client.process.poll() is None, "the client is still running")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- frames ---------------------------------------------------------------------------------------


def frame_requests(s):
    return [r["path"] for r in s.requests() if r["host"] == DEVELOPMENT]


@case(sanitized=True)
def frames():
    """Frames are the page's business: they load whatever they are sent to, and nothing of theirs
    reaches the navigation hook; what leaves the window from inside a frame is decided like the
    window's own."""
    with stand() as s:
        client, page = start_on(s, "https://%s/frames" % H)
        moved = "https://%s/frame-doc?frame=moved" % DEVELOPMENT
        first = "/frame-doc?frame=elsewhere&then=" + urllib.parse.quote(moved, safe="")
        wait_for("every frame to load", lambda: {r["href"] for r in s.reports("frame")} == {
            "https://%s%s" % (DEVELOPMENT, first), moved, "https://%s/frame-doc?frame=redirected" % DEVELOPMENT,
            "https://%s/frame-doc?frame=linked&link=own" % DEVELOPMENT})
        wait_for("the data: frame's message", lambda: "data frame" in s.command("frameMessages")["result"])
        equal(sorted(frame_requests(s)), sorted([
            first, "/frame-doc?frame=moved", "/redirect?to=/frame-doc%3Fframe%3Dredirected",
            "/frame-doc?frame=redirected", "/frame-doc?frame=linked&link=own"]),
              "what the frames asked the other host for")
        # A link clicked inside a frame that moves that frame on: the frame's business too.
        client.click("linked", page)
        wait_for("the frame's own link followed", lambda: "https://%s/frame-doc?frame=followed" % DEVELOPMENT in {
            r["href"] for r in s.reports("frame")})
        # A frame the user asks for: a click adds it, and it loads all the same.
        client.click("show-frame", page)
        wait_for("the frame a click added", lambda: "https://%s/frame-doc?frame=shown" % DEVELOPMENT in {
            r["href"] for r in s.reports("frame")})
        marker = settle(s, 1)
        equal(s.handed_off(), [marker], "hand-offs while the frames loaded")
        still_on(s, page)

        # A link in a frame that leaves the window, and a button of the page that sends the window
        # elsewhere by script: both handed off, and the window stays.
        client.click("elsewhere", page)
        wait_for("the frame's link handed off", lambda: ("browser", "https://example.org/from-frame") in s.handed_off())
        client.click("leave", page)
        wait_for("the button's address handed off",
                 lambda: ("browser", "https://example.org/by-button") in s.handed_off())
        # A top-level navigation by script that the service redirects elsewhere: the redirect is handed
        # off once, and nothing is asked of the other host.
        # Both a redirect to another site and one to a sibling host (the engine keeps the latter in the
        # same web process).
        s.navigate("/redirect?to=https://example.com/away%3Fx%3D1")
        wait_for("the redirect handed off", lambda: ("browser", "https://example.com/away?x=1") in s.handed_off())
        s.navigate("/redirect?to=https://%s/sibling" % DEVELOPMENT)
        wait_for("the redirect handed off", lambda: ("browser", "https://%s/sibling" % DEVELOPMENT) in s.handed_off())
        marker_2 = settle(s, 2)
        equal(s.handed_off(), [marker, ("browser", "https://example.org/from-frame"),
                               ("browser", "https://example.org/by-button"), ("browser", "https://example.com/away?x=1"),
                               ("browser", "https://%s/sibling" % DEVELOPMENT), marker_2], "hand-offs")
        check("/sibling" not in frame_requests(s), "the window's redirect never reached the other host")
        still_on(s, page)
        equal(client.windows(), [client.window()], "windows")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def client_without_its_module():
    """The client run from a folder without its web-process module keeps the window to the policy all
    the same: every navigation is then decided as the window's."""
    folder = tempfile.mkdtemp(prefix="korvid-alone-")
    try:
        alone = os.path.join(folder, "korvid")
        shutil.copy2(BINARY, alone)
        with harness.Stand(alone) as s:
            client, page = start_on(s, "https://%s/frames" % H)
            s.navigate("https://example.org/by-script")
            wait_for("the script navigation handed off",
                     lambda: ("browser", "https://example.org/by-script") in s.handed_off())
            s.navigate("/redirect?to=https://example.com/away")
            wait_for("the redirect handed off", lambda: ("browser", "https://example.com/away") in s.handed_off())
            still_on(s, page)
            close_normally(client)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
