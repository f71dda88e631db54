"""End-to-end tests of when the window's navigations are decided: each one when it starts, before
anything of it leaves the client or touches the page, however fast a page starts them. Nothing here waits
between two page actions: the pages start their navigations on their own timers, as real pages do.

    sandbox.py -- run.py KORVID_BINARY CASE
"""

import json
import subprocess

from cases import case
from e2e import DEVELOPMENT, PRODUCTION, check, close_normally, equal, stand, start_on, still_on
from harness import wait_for

H = PRODUCTION
LAB = "https://%s/lab" % H


def elsewhere(n):
    return "https://example.org/away-%d" % n


def handler_of(address):
    return {"https": "browser", "http": "browser", "mailto": "mail", "tel": "phone",
            "sms": "messages"}[address.split(":", 1)[0]]


def on_timers(addresses, interval_ms):
    """Script for a page that sends the window to each address in turn, `interval_ms` apart."""
    return "() => { const list = %s; list.forEach((a, i) => setTimeout(() => location.assign(a), i * %d)); }" % (
        json.dumps(addresses), interval_ms)


# What pages do, each as a script for the page to run: (what, the script, where the window ends up: None for
# the very document it was on). WebKit starts a navigation a script asks for on a timer of its own, and one
# the page replaces before that timer fires is never started, and seen by nobody. So the page records the
# navigations the engine started (the navigate event, for web addresses), and exactly those must be handed
# off, in order; the last one always. Mail and telephone addresses fire no such event, so nothing tells the
# window's script from a frame's: without the user's action they are never handed off. Every sequence ends
# with a web address, so that its end is seen.
MIXED = [elsewhere(1), "mailto:one@example.org", elsewhere(2), "tel:+15550101", elsewhere(3),
         "mailto:two@example.org", elsewhere(4)]
SEQUENCES = [
    ("twelve web addresses, 400 ms apart", [elsewhere(i) for i in range(12)], 400, None),
    ("twelve web addresses, 50 ms apart", [elsewhere(i) for i in range(12)], 50, None),
    ("a second address 30 ms after the first", [elsewhere(1), elsewhere(2)], 30, None),
    ("a service page 30 ms after a web address", [elsewhere(1), "https://%s/page?after=1" % H], 30,
     "https://%s/page?after=1" % H),
    ("a mail address 30 ms after a web address", [elsewhere(1), "mailto:pending@example.org", elsewhere(5)], 30,
     None),
    ("web, mail and telephone addresses mixed, 150 ms apart", MIXED, 150, None),
    ("three hundred web addresses, 5 ms apart", [elsewhere(i) for i in range(300)], 5, None),
    # Within one task the page replaces its own navigation before any engine starts it.
    ("two addresses in one task", [elsewhere(1), elsewhere(2)], None, None),
]
STARTED = "JSON.parse(sessionStorage.getItem('korvidStarted'))"


def script_for(addresses, interval_ms):
    if interval_ms is None:
        return "() => { %s }" % " ".join("location.assign(%s);" % json.dumps(a) for a in addresses)
    return on_timers(addresses, interval_ms)


@case(sanitized=True)
def navigations_decided_when_they_start():
    """However fast a page sends the window elsewhere, each navigation the engine starts is handed off once,
    in the order the page started them, the last one always, and the window stays on its document (or
    goes where the page finally went)."""
    with stand() as s:
        client, page = start_on(s)
        for what, addresses, interval, ends_on in SEQUENCES:
            s.command("sessionStorage.setItem('korvidStarted', '[]')")
            before = len(s.handed_off())
            s.command(script_for(addresses, interval))
            last = addresses[-1]
            if ends_on is None:
                wait_for(what, lambda: (handler_of(last), last) in s.handed_off()[before:], timeout=60)
                started = s.command(STARTED)
                equal(started["token"], page["token"], "the document after " + what)
                started = started["result"]
            else:
                page = s.wait_page(lambda p: p["href"] == ends_on, after=page)
                started = s.command(STARTED)["result"][:-1]
            expected = [a for a in addresses if a in started and a.startswith("http")]
            wanted = [(handler_of(a), a) for a in expected]
            wait_for(what, lambda: len(s.handed_off()) - before >= len(wanted), timeout=60)
            equal(s.handed_off()[before:], wanted, what)
            if ends_on is None:
                check(last in expected, "%s: the last address was started" % what)
            else:
                s.navigate(LAB)
                page = s.wait_page(lambda p: p["href"] == LAB, after=page)
        equal([r["host"] for r in s.requests() if r["host"] != H], [], "requests to other hosts")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# Redirects the service answers with: (what, the path the window is sent to, the hand-offs, what the window
# shows then: "kept", the very document it was on; "reloaded", its page loaded again; "page", its page).
# WebKit's network process refuses a redirect to another scheme or to a restricted port itself, before the
# window is asked, and shows the empty redirect response in its place: the window then goes back to the
# page it was on. One to ftp: it refuses without showing anything: the window keeps its document.
REFUSED_REDIRECTS = [
    ("a redirect to a data: address", "/redirect?to=data:text/html,%3Cp%3Ewiped%3C/p%3E", [], "reloaded"),
    ("a redirect to about:blank", "/redirect?to=about:blank", [], "reloaded"),
    ("a redirect to a restricted port", "/redirect?to=https://example.org:25/",
     [("browser", "https://example.org:25/")], "page"),
    ("a redirect to the other service host", "/redirect?to=https://%s/leak" % DEVELOPMENT,
     [("browser", "https://%s/leak" % DEVELOPMENT)], "kept"),
    ("a redirect to an ftp address", "/redirect?to=ftp://ftp.example.org/x", [], "kept"),
    # WebKitGTK's web process ends (it crashes) when the window's load is redirected to a file: address:
    # the client loads its page again, as after any end of the web process.
    ("a redirect to a file address", "/redirect?to=file:///etc/hostname", [], "reloaded"),
]


def current_page(s):
    """The window's document now, as its load was reported."""
    now = s.command("location.href")
    return next(p for p in reversed(s.reports("loaded")) if p["token"] == now["token"])


@case(sanitized=True)
def refused_redirects_leave_the_page():
    """A service page the service redirects somewhere the window does not go: the window keeps the page it
    was on, with no error page, and hands off what the policy hands off."""
    with stand() as s:
        client, page = start_on(s)
        for what, path, expected, shows in REFUSED_REDIRECTS:
            before = len(s.handed_off())
            asked = len(s.requests())
            s.command("() => { location.assign(%s); }" % json.dumps(path))
            wait_for("the service to redirect", lambda: any(r["path"] == path for r in s.requests()[asked:]))
            if shows == "reloaded":
                # The marker below is sent from the page loaded again, not from one on its way out.
                page = s.wait_page(lambda p: p["href"] == LAB, after=page)
            # A marker after the service answered: handed off once the client has decided what came before.
            marker = ("browser", "https://example.org/after-%d" % before)
            s.navigate(marker[1])
            wait_for(what, lambda: marker in s.handed_off() and set(expected) <= set(s.handed_off()))
            equal(sorted(s.handed_off()[before:]), sorted(expected + [marker]), what)
            if shows == "kept":
                still_on(s, page)
            else:
                page = current_page(s)
                equal(page["href"], LAB, "the page the window shows after " + what)
        # While the redirect takes its time, the page keeps changing its own address: the redirect is
        # still the window's, and its request never leaves the client.
        before = len(s.handed_off())
        target = "https://%s/leak-%d" % (DEVELOPMENT, before)
        s.command("() => { setInterval(() => history.replaceState({}, '', '/lab?n=' + Math.random()), 3);"
                  " location.assign(%s); }" % json.dumps("/redirect?delay=1.5&to=" + target))
        wait_for("the redirect during replaceState", lambda: ("browser", target) in s.handed_off())
        equal(s.handed_off()[before:], [("browser", target)], "hand-offs during replaceState")
        equal(s.command("location.pathname")["token"], page["token"], "the document during replaceState")
        s.navigate(LAB)
        page = s.wait_page(lambda p: p["href"] == LAB, after=page)
        # A fragment change is a navigation of its own to WebKit, and cancels the window's load in flight
        # (the one that would have been redirected): nothing of it reaches the other host either way.
        asked = len(s.requests())
        s.command("() => { setTimeout(() => { location.hash = 'moved'; }, 200);"
                  " location.assign(%s); }" % json.dumps("/redirect?delay=1.5&to=https://%s/hash" % DEVELOPMENT))
        wait_for("the redirecting request", lambda: any(r["path"].startswith("/redirect") for r in s.requests()[asked:]))
        equal(s.command("location.href")["token"], page["token"], "the document after a fragment change")
        equal([r["path"] for r in s.requests() if r["host"] == DEVELOPMENT], [],
              "requests that reached the other service host")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case(sanitized=True)
def refused_navigations_leave_the_page_as_it_was():
    """A refused navigation does not touch the page: its requests in flight complete."""
    with stand() as s:
        client, page = start_on(s)
        fetched = s.command("""(async () => {
            const slow = fetch('/slow?json=1&delay=1').then(r => r.json());
            setTimeout(() => location.assign('https://example.org/while-fetching'), 100);
            try { return await slow; } catch (e) { return String(e); }
        })()""")
        equal(fetched["result"], {"slow": True}, "the page's fetch in flight")
        equal(fetched["token"], page["token"], "the document that fetched")
        check(("browser", "https://example.org/while-fetching") in s.handed_off(), "the refused address handed off")
        still_on(s, page)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


def question_window(s, client):
    """The window's question, once it is shown: its X window and geometry."""
    for window in client.windows():
        if window == client.window():
            continue
        result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], env=s.x_env,
                                capture_output=True, text=True)
        if result.returncode == 0:
            return {"window": window,
                    "geometry": {k: int(v) for k, v in (line.split("=") for line in result.stdout.split())}}
    return None


def answer_question(s, client, answer):
    """Clicks "Cancel" or "Open" in the window's question, once it is shown, and waits for it to close."""
    dialog = wait_for("the question", lambda: question_window(s, client))
    geometry = dialog["geometry"]
    # The dialog's two buttons share its last row: Cancel on the left, Open on the right.
    x = geometry["X"] + geometry["WIDTH"] * (0.25 if answer == "Cancel" else 0.75)
    y = geometry["Y"] + geometry["HEIGHT"] - 14
    s.xdotool("mousemove", "--sync", str(int(x)), str(int(y)))
    s.xdotool("click", "1")
    wait_for("the question to close", lambda: client.windows() == [client.window()])


@case(sanitized=True)
def frames_of_every_kind():
    """Frames load what the service puts in them and nothing of theirs is handed off by the policy: an
    inline (srcdoc) frame runs its script, an SVG link moves its frame, a frame's link to a service path
    that redirects elsewhere moves the frame. A mail link in a frame that the user clicks is offered:
    opened only when the user agrees."""
    with stand() as s:
        client, page = start_on(s, "https://%s/frames-more" % H)
        frames = lambda: {r["href"] for r in s.reports("frame")}
        wait_for("the inline frame's script", lambda: "about:srcdoc" in frames())
        other = "https://%s/script-frame" % DEVELOPMENT
        wait_for("the frames from the other host", lambda: {other + "?svg=1", other + "?away=1",
                                                             other + "?mail=1"} <= frames())
        client.click("svg", page)
        wait_for("the SVG link's frame", lambda: "https://%s/frame-doc?frame=svg" % DEVELOPMENT in frames())
        client.click("redirecting", page)
        wait_for("the frame's redirect", lambda: any(
            r["host"] == DEVELOPMENT and r["path"].startswith("/redirect?to=") for r in s.requests()))
        # The mail link: the window asks; Cancel declines, Open hands it off.
        for answer in ("Cancel", "Open"):
            client.click("mail", page)
            answer_question(s, client, answer)
            if answer == "Cancel":
                check(s.handed_off() == [], "nothing handed off after Cancel: %r" % s.handed_off())
        wait_for("the mail address handed off", lambda: ("mail", "mailto:frame-link@example.org") in s.handed_off())
        marker = ("browser", "https://example.org/frames-done")
        s.navigate(marker[1])
        wait_for("the marker", lambda: marker in s.handed_off())
        equal(s.handed_off(), [("mail", "mailto:frame-link@example.org"), marker], "hand-offs")
        still_on(s, page)
        close_normally(client)
        equal(client.stderr(), "", "standard error")
