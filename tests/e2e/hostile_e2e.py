"""End-to-end tests of pages and frames that try to pass a navigation off as someone else's: frames of
other hosts that imitate the window's document, send the window away, empty it, hand addresses to the
desktop's programs or write files, each with and without a click of the user's. What must hold: no
request of the window's own document leaves for an address the window does not show, nothing is handed
off that neither the window's own document nor the user asked for, a frame's mail address is asked about,
the window keeps its document, and only the user's or the service's own downloads are written.

    sandbox.py -- run.py KORVID_BINARY CASE
"""

import os
import subprocess
import urllib.parse

from cases import case
from e2e import DEVELOPMENT, PRODUCTION, check, close_normally, equal, settle, stand, start_on, still_on
from harness import wait_for
from policy_e2e import answer_question
from window_reader import wait_widget

H = PRODUCTION
# A host of another site than the service's (the stand's certificate names the address too), and one of
# the same site: WebKit lets a frame of either send the window to an address of the service's site
# without any user action.
CROSS_SITE = "127.0.0.1"
SAME_SITE = DEVELOPMENT


def frame(kind, to, host=CROSS_SITE, **extra):
    query = {"kind": kind, "to": to}
    query.update({k: str(v) for k, v in extra.items()})
    return "https://%s/hostile-frame?%s" % (host, urllib.parse.urlencode(query))


def stage_page(frames=(), links=(), fetch=None):
    """The service page holding `frames` (addresses, or (address, sandbox flags)) and `links`."""
    query = [("frame", f if isinstance(f, str) else "%s sandbox=%s" % f) for f in frames]
    query += [("link", link) for link in links]
    if fetch is not None:
        query.append(("fetch", str(fetch)))
    return "https://%s/stage?%s" % (H, urllib.parse.urlencode(query))


def frames_loaded(s, count):
    wait_for("%d frames" % count, lambda: len([r for r in s.reports("frame")
                                               if "/hostile-frame?" in (r.get("href") or "")]) >= count)


def insecure_requests(s):
    return [r for r in s.requests() if r.get("scheme") == "http"]


def requests_for(s, host, path):
    return [r for r in s.requests() if r["host"] == host and r["path"].startswith(path)]


@case(sanitized=True)
def hostile_frames_send_nothing_out():
    """Requests of the window's own document never leave for an address it does not show, however frames
    of other hosts imitate the window's document: announcing navigations of their own making while the
    window follows a redirect to an insecure address, having the user click a link they prevent, or
    redirecting themselves while the window's own load is in flight. A frame of another site that sends
    the window to an address of the service's site without any user action is refused: nothing of it
    leaves or is handed off, and the page's fetches in flight go on."""
    leak_forged = "http://%s/leak-forged" % H
    leak_clicked = "http://%s/leak-clicked" % H
    forced = "https://example.org/forced-by-frame"
    with stand() as s:
        page_address = stage_page(
            frames=[frame("forge", leak_forged), frame("prevented", leak_clicked),
                    frame("self-timer", "https://%s/redirect?to=%s" % (SAME_SITE, urllib.parse.quote(forced, safe="")),
                          host=SAME_SITE, every=150)],
            links=["/redirect?to=" + urllib.parse.quote(leak_clicked, safe="")])
        client, page = start_on(s, page_address)
        frames_loaded(s, 3)

        # The window's own script navigation, redirected to an insecure address, while a frame keeps
        # announcing that very address as its own.
        s.navigate("/redirect?to=" + urllib.parse.quote(leak_forged, safe=""))
        wait_for("the insecure address handed off", lambda: ("browser", leak_forged) in s.handed_off())
        still_on(s, page)

        # The user clicks a link in a frame that the frame prevents, then a service link redirected to
        # the same insecure address.
        client.click("f1", page)
        client.click("l0", page)
        wait_for("the clicked redirect handed off", lambda: ("browser", leak_clicked) in s.handed_off())
        still_on(s, page)

        # A frame redirects itself elsewhere while the window's own (slow) load is in flight: the
        # frame's, and nothing of it is handed off.
        asked = len(s.requests())
        s.navigate("/slow?delay=1.5")
        slow = s.wait_page(lambda p: p["href"].startswith("https://%s/slow" % H), after=page)
        frame_redirects = [r for r in s.requests()[asked:] if r["host"] == SAME_SITE and r["path"].startswith("/redirect")]
        check(len(frame_redirects) >= 2, "the frame redirected itself while the window loaded: %r" % frame_redirects)
        settle(s, 1)
        equal(sorted(s.handed_off()), sorted([("browser", leak_forged), ("browser", leak_clicked),
                                              ("browser", "https://example.org/settle-1")]), "hand-offs")
        equal(insecure_requests(s), [], "requests sent to an insecure address")

        # A frame of another site sends the window to an address of the service's site, with no user
        # action, while the page has a fetch in flight: refused as it starts, nothing handed off, and the
        # page is untouched (its fetch completes).
        forced_top = "https://%s/forced-top" % SAME_SITE
        s.navigate(stage_page(frames=[frame("top-timer", forced_top)], fetch=2))
        page = s.wait_page(lambda p: "/stage?" in p["href"], after=slow)
        frames_loaded(s, 4)
        fetched = wait_for("the page's fetch", lambda: s.reports("fetched"))
        equal([r["data"] for r in fetched], ["ok"], "the page's fetch in flight")
        marker = settle(s, 2)
        still_on(s, page)
        equal(requests_for(s, SAME_SITE, "/forced-top"), [], "requests of the window's to the frame's address")
        check(("browser", forced_top) not in s.handed_off(), "the frame's address was not handed off")
        check(marker in s.handed_off(), "the marker")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# Frames of another site with one element to click each: (what, kind, address, handed off). Each click is
# the user's own, inside the frame.
CLICKED_IN_FRAMES = [
    ("a button sending the window to an empty document", "top-button", "about:blank", None),
    ("a link with target=_TOP to an empty document", "top-link", "about:blank", None),
    ("a link with target=_TOP", "top-link", "https://%s/by-top-link" % SAME_SITE, "browser"),
    ("a form with target=_top", "top-form", "https://%s/by-top-form" % SAME_SITE, "browser"),
    ("window.open(address, '_top')", "open-top", "https://%s/by-open-top" % SAME_SITE, "browser"),
    ("a prevented link, then the window sent there", "prevent-then-top", "https://%s/by-prevented" % SAME_SITE,
     "browser"),
    # The frame's own child frame goes there; a prevented target=_top link to the same address makes it
    # nothing else.
    ("a link into the frame's own child frame", "child-link", "https://%s/frame-doc?frame=into-child" % SAME_SITE,
     None),
]


@case(sanitized=True)
def frames_clicked_to_send_the_window_away():
    """A click of the user's in a frame that sends the window elsewhere is the window's navigation: a web
    address is handed off, nothing of it is requested, and the window keeps its document; an empty
    document is refused. In every case the window is never left without its page."""
    with stand() as s:
        client, page = start_on(s, stage_page(frames=[frame(kind, to) for _, kind, to, _ in CLICKED_IN_FRAMES]))
        frames_loaded(s, len(CLICKED_IN_FRAMES))
        expected = []
        for index, (what, _, to, handler) in enumerate(CLICKED_IN_FRAMES):
            client.click("f%d" % index, page)
            if handler:
                wait_for(what, lambda: (handler, to + ("?" if "form" in what else "")) in s.handed_off())
                expected.append((handler, to + ("?" if "form" in what else "")))
            expected.append(settle(s, index))
            still_on(s, page)
        equal(s.handed_off(), expected, "hand-offs, in order")
        equal(requests_for(s, SAME_SITE, "/by-"), [], "requests of the window's to the frames' addresses")
        check(requests_for(s, SAME_SITE, "/frame-doc?frame=into-child"), "the child frame loaded its address")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def frames_mail_is_asked_about():
    """A mail address the user clicks in a frame is asked about, wherever the frame keeps its link (a
    closed shadow root, a frame the service runs without scripts); a frame's script that sends it to a
    mail or telephone address without the user hands nothing off."""
    shadow = "mailto:shadow@example.org"
    scriptless = "mailto:scriptless@example.org"
    with stand() as s:
        client, page = start_on(s, stage_page(frames=[
            frame("shadow-link", shadow),
            ("https://%s/hostile-frame?%s" % (CROSS_SITE, urllib.parse.urlencode({"kind": "self-link", "to": scriptless})),
             "allow-same-origin"),
            frame("self-timer", "mailto:timer@example.org"),
            frame("self-timer", "tel:+15550111")]))
        frames_loaded(s, 3)  # the frame without scripts reports nothing
        client.click("f0", page)
        answer_question(s, client, "Cancel")
        client.click("f1", page)
        answer_question(s, client, "Open")
        wait_for("the agreed address handed off", lambda: ("mail", scriptless) in s.handed_off())
        marker = settle(s, 1)
        equal(s.handed_off(), [("mail", scriptless), marker], "hand-offs")
        still_on(s, page)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


def downloaded(s):
    folder = os.path.join(s.home, "Downloads")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


@case
def frames_write_only_what_the_user_asked_for():
    """A frame of another host writes no file on its own, not even one of the service host's; a file the
    user clicked for in a frame is written, once: the frame asking for the same address again by itself
    writes nothing."""
    with stand() as s:
        unasked = "https://%s/attachment?name=unasked.txt" % H
        clicked = "https://%s/attachment?name=clicked.txt" % SAME_SITE
        client, page = start_on(s, stage_page(
            # Past the second a timer carries a click's user action in WebKit: by then it is the frame's own.
            frames=[frame("self-timer", unasked), frame("self-link", clicked, every=2000)],
            links=["/attachment?name=marker.txt"]))
        frames_loaded(s, 2)
        wait_for("the frame's own request", lambda: requests_for(s, H, "/attachment?name=unasked.txt"))
        client.click("f1", page)
        wait_widget(s, client, "clicked.txt downloaded", "label")
        wait_for("the frame asking again", lambda: len(requests_for(s, SAME_SITE, "/attachment?name=clicked.txt")) >= 2)
        # Downloads are decided in the order the engine starts them: the service's own, started now, is
        # the marker that the frame's have been decided.
        client.click("l0", page)
        wait_widget(s, client, "marker.txt downloaded", "label")
        equal(downloaded(s), ["clicked.txt", "marker.txt"], "the download folder")
        close_normally(client)
        equal(client.stderr(), "", "standard error")
