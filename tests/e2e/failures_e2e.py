"""End-to-end tests of what the window does when a page cannot be shown, when its page process ends,
and when the client is started a second time: the client's error pages (what they say, their button,
the retry when the network comes back), recovery of the page process, and one client per profile.

    sandbox.py -- run.py KORVID_BINARY CASE

A person reads an error page and clicks its button: the tests copy the page's words with the keyboard
(select all, copy) and read the clipboard, and find the button by its colour in a screenshot.
Screenshots are kept in KORVID_E2E_SCREENSHOTS when that names a folder.
"""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from cases import case  # noqa: E402
from e2e import LAB, check, close_normally, equal, log_in, stand, start_on, still_on  # noqa: E402
from harness import DEVELOPMENT, PRODUCTION, wait_for  # noqa: E402

H = PRODUCTION
# The error page's button: the one thing on the page in this colour.
BUTTON_COLOUR = "#1c71d8"
# Ports of the service host: one nothing listens on, one that presents a certificate no trusted
# authority signed (tests/support/service.py).
CLOSED_PORT, UNTRUSTED_PORT = 9444, 9443


def screenshot(s, client, name):
    path = os.path.join(s.root, name + ".png")
    subprocess.run(["import", "-window", str(client.window()), path], env=s.x_env, check=True,
                   capture_output=True)
    keep = os.environ.get("KORVID_E2E_SCREENSHOTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(path, keep)
    return path


def button(s, client):
    """The error page's button as a person finds it, (x, y, width, height) in the window, or None."""
    path = screenshot(s, client, "window")
    out = subprocess.run(["convert", path, "-alpha", "off", "-fill", "black", "+opaque", BUTTON_COLOUR,
                          "-fill", "white", "-opaque", BUTTON_COLOUR, "-format", "%[fx:mean] %@", "info:"],
                         capture_output=True, text=True, check=True).stdout.split()
    if float(out[0]) == 0:
        return None
    width, height, x, y = map(int, re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out[1]).groups())
    return x, y, width, height


def page_text(s, client):
    """The words the window shows, as a person copies them: select all, copy, read the clipboard."""
    if client.process.poll() is not None:
        raise AssertionError("the client ended with status %d:\n%s" % (client.process.poll(), client.raw_stderr()))
    client.key("ctrl+a")
    client.key("ctrl+c")
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.x_env, capture_output=True,
                            text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def error_page(s, client, *words, name=None):
    """Waits for the window to show an error page with each of `words`: its text and its button."""
    box = wait_for("an error page's button", lambda: button(s, client))
    text = wait_for("an error page saying %r" % (words,),
                    lambda: (lambda text: text if all(w in text for w in words) else None)(page_text(s, client)))
    if name:
        screenshot(s, client, name)
    return text, box


def click_button(client, box):
    x, y, width, height = box
    client.click_at(x + width // 2, y + height // 2)


def network_returns():
    """The sandbox gets a default route: GIO reports the network as available again."""
    subprocess.run(["ip", "route", "add", "default", "dev", "korvid0"], check=True)


def set_development_host(address):
    """Points the development host at `address` (None: the host cannot be looked up at all). The hosts
    file is the sandbox's own, mounted over /etc/hosts for this test alone."""
    with open("/etc/hosts") as f:
        lines = [line for line in f if DEVELOPMENT not in line.split()]
    if address:
        lines.append("%s %s\n" % (address, DEVELOPMENT))
    with open("/etc/hosts", "w") as f:
        f.writelines(lines)


def serve_at(s, address):
    """A second stand-in service, listening on `address`, with the stand's certificate and log."""
    ready = os.path.join(s.root, "service-%s.ready" % address)
    process = subprocess.Popen([sys.executable, os.path.join(harness.HERE, "service.py"),
                                "--cert", os.path.join(s.tls, "server.crt"), "--key", os.path.join(s.tls, "server.key"),
                                "--log", s.service_log, "--ready", ready, "--address", address, "--ports", "443"])
    s.processes.append(process)
    wait_for("the second service", lambda: os.path.exists(ready) or process.poll() is not None)
    check(process.poll() is None, "the second service did not start")


def handshakes(s, port):
    return [e for e in s.log() if e["kind"] == "handshake" and e["port"] == port]


def web_processes(client):
    """The client's WebKit web processes (inside the engine's sandbox, still its descendants)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, pending = [], [client.process.pid]
    while pending:
        for pid, name in children.get(pending.pop(), []):
            pending.append(pid)
            if name == "WebKitWebProces":  # the kernel keeps 15 characters of the name
                found.append(pid)
    return found


def kill_web_processes(client):
    victims = wait_for("the client's web process", lambda: web_processes(client))
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    wait_for("the killed web processes to go", lambda: not set(victims) & set(web_processes(client)))


# ---- load failures --------------------------------------------------------------------------------


@case(sanitized=True)
def service_down_and_back():
    """The service goes away while the window shows it: a link then shows the client's error page; Retry
    loads the link's address when the service is back, F5 on the error page tries the failed address
    again, and a page that failed is loaded again by itself when the network comes back. (The sandbox
    starts without a network: nothing is tried by itself until it comes back.)"""
    with stand() as s:
        client, lab = start_on(s)
        s.stop_service()
        client.click("same-page", lab)
        address = "https://%s/lab?visit=2" % H
        text, box = error_page(s, client, "Korvid can't be reached", "The connection to %s failed." % H,
                               "Address: " + address, "Details: Could not connect to %s" % H,
                               "Korvid tries again by itself", name="connection-failed")
        s.start_service()
        click_button(client, box)
        page = s.wait_page(lambda p: p["href"] == address, after=lab)
        # The error page took the failed load's place: login, lab, the page.
        equal(s.command("history.length")["result"], 3, "entries in the history")

        # F5 on the error page loads the failed address again, as Retry does.
        s.navigate("/lab")
        lab = s.wait_page(lambda p: p["href"] == "https://%s/lab" % H, after=page)
        s.stop_service()
        client.click("submit-same", lab)
        error_page(s, client, "Korvid can't be reached", "Address: https://%s/page?form=1" % H)
        s.start_service()
        client.key("F5")
        page = s.wait_page(lambda p: p["href"] == "https://%s/page?form=1" % H, after=lab)

        s.navigate("/lab")
        lab = s.wait_page(lambda p: p["href"] == "https://%s/lab" % H, after=page)
        s.stop_service()
        client.click("same-host-query", lab)
        error_page(s, client, "Korvid can't be reached", "Address: https://%s/page?q=1" % H)
        s.start_service()
        network_returns()
        s.wait_page(lambda p: p["href"] == "https://%s/page?q=1#frag" % H, after=lab)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


def connection_attempts():
    """TCP connections this sandbox has tried to open and that failed (nothing listened): its kernel's
    own count, for every process inside it."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Tcp:")]
    return int(dict(zip(rows[0][1:], rows[1][1:]))["AttemptFails"])


@case
def service_back_by_itself():
    """The service is down when the client starts and comes back five seconds later: the error page
    loads it by itself, without any input, and the retries went through the policy like any load."""
    network_returns()
    with stand() as s:
        s.stop_service()
        client = s.start()
        address = "https://%s/login" % H
        error_page(s, client, "Korvid can't be reached", "Korvid tries again by itself", "Address: " + address)
        tried = connection_attempts()
        # What the user sees while the service is away: the page, and no input from anyone.
        wait_for("a retry while the service is away", lambda: connection_attempts() > tried, timeout=10)
        time_down = 5
        deadline = time.monotonic() + time_down
        while time.monotonic() < deadline:
            time.sleep(0.2)
        s.start_service()
        s.wait_page(lambda p: p["href"] == address, timeout=60)
        equal([(r["method"], r["path"]) for r in s.requests()], [("GET", "/login")], "what the service was asked")
        equal(s.command("history.length")["result"], 1, "entries in the history: the error page's became the page")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def down_for_good_is_not_hammered():
    """A certificate failure is never tried again by itself, and a service that is down for good is tried
    a handful of times in a minute, with growing pauses, not hammered."""
    network_returns()
    with stand() as s:
        client, lab = start_on(s)
        address = "https://%s:%d/account" % (H, UNTRUSTED_PORT)
        s.navigate(address)
        error_page(s, client, "Your connection to Korvid is not private", "Address: " + address)
        shaken = len(handshakes(s, UNTRUSTED_PORT))
        watch(20)
        equal(len(handshakes(s, UNTRUSTED_PORT)), shaken, "handshakes while the certificate's page was shown")

        client.key("alt+Left")
        lab = s.wait_page(lambda p: p["href"] == LAB, after=lab)
        s.stop_service()
        before = connection_attempts()
        client.click("same-page", lab)
        error_page(s, client, "Korvid can't be reached", "Korvid tries again by itself")
        attempts = watch(60, connection_attempts)
        tries = [count - before for count in attempts]
        print("connection attempts in the minute after the failure, second by second: %s" % tries)
        # The load that failed, then a try after 1, 3, 7, 15 and 31 seconds (each may open a connection
        # per address of the host): a dozen at the very most, and more than the failed load's own.
        check(tries[0] + 3 <= tries[-1] <= 12 * 2, "connection attempts in a minute: %s" % tries)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


def watch(seconds, probe=None):
    """Watches the client for `seconds` as a user looking at the window does, without a key or a click:
    the probe's readings, one a second."""
    readings = []
    start = time.monotonic()
    for second in range(1, seconds + 1):
        while time.monotonic() < start + second:
            time.sleep(0.1)
        if probe:
            readings.append(probe())
    return readings


@case
def untrusted_certificate():
    """A certificate no trusted authority signed: the page explains it and offers no way past; Retry
    only tries again, and nothing is ever sent over that connection."""
    with stand() as s:
        client, lab = start_on(s)
        address = "https://%s:%d/account" % (H, UNTRUSTED_PORT)
        s.navigate(address)
        text, box = error_page(s, client, "Your connection to Korvid is not private",
                               "The certificate that %s presented can't be trusted" % H,
                               "It was not issued by a certificate authority this computer trusts.",
                               "There is no way to continue past this", "Address: " + address,
                               name="untrusted-certificate")
        check("proceed" not in text.lower() and "continue anyway" not in text.lower(), "a way past: " + text)
        tried = len(handshakes(s, UNTRUSTED_PORT))
        click_button(client, box)
        wait_for("another try", lambda: len(handshakes(s, UNTRUSTED_PORT)) > tried)
        error_page(s, client, "Your connection to Korvid is not private")
        equal([e["ok"] for e in handshakes(s, UNTRUSTED_PORT)], [False] * len(handshakes(s, UNTRUSTED_PORT)),
              "handshakes the client accepted")
        check(not any("/account" in r["path"] for r in s.requests()), "a request went over the untrusted connection")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# An answer of the service that fails first (address, what the error page says, or None when the
# service's own page shows), and the history entries the failed load and the page that follows add (a
# navigation to the address already shown takes its entry's place).
SERVER_ANSWERS = [
    ("/flaky?fail=1&status=503", "answered with an error (HTTP 503) and sent no page.", 1),
    ("/flaky?fail=1&status=500", "answered with an error (HTTP 500) and sent no page.", 1),
    # Without a length in the headers the empty body is known only once it has loaded: the blank answer
    # stays in the history before the page.
    ("/flaky?fail=1&status=502&chunked=1", "answered with an error (HTTP 502) and sent no page.", 2),
    ("/flaky?fail=1&status=503&page=1", None, 1),
]


@case(sanitized=True)
def empty_server_errors():
    """A 5xx answer without a body gets the client's error page (a blank window before); Retry loads the
    address again. A 5xx answer with a page of the service's own shows that page."""
    with stand() as s:
        client, page = start_on(s)
        entries = s.command("history.length")["result"]
        for path, words, added in SERVER_ANSWERS:
            address = "https://%s%s" % (H, path)
            s.navigate(path)
            if words:
                _, box = error_page(s, client, "Korvid's service has a problem", words, "Address: " + address,
                                    name="server-error")
                click_button(client, box)
            else:
                maintenance = s.wait_page(lambda p: p["href"] == address, after=page)
                equal(maintenance["data"]["title"], "Korvid - maintenance", "the service's own page")
                equal(button(s, client), None, "an error page's button over the service's page")
                s.navigate(path)
            page = s.wait_page(lambda p: p["href"] == address and p["data"]["title"] == "Korvid - back", after=page)
            entries += added
            equal(s.command("history.length")["result"], entries, "entries in the history after " + path)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def retry_goes_through_the_policy():
    """Retry is a navigation like any other: when the failed address now sends the window elsewhere, the
    policy hands that off and the window keeps its error page."""
    with stand() as s:
        client, lab = start_on(s)
        s.navigate("/flaky?fail=1&then=https://example.org/moved")
        _, box = error_page(s, client, "HTTP 503")
        click_button(client, box)
        wait_for("the redirect handed off", lambda: ("browser", "https://example.org/moved") in s.handed_off())
        error_page(s, client, "HTTP 503")
        equal(s.handed_off(), [("browser", "https://example.org/moved")], "hand-offs")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def frame_failures_stay_in_the_frame():
    """Only the window's own failures get the client's page: frames that fail keep the engine's."""
    with stand() as s:
        client, page = start_on(s, "https://%s/failing-frame" % H)
        # The frame on the closed port fails at once; the other once it has refused the certificate.
        wait_for("the frames to give up", lambda: handshakes(s, UNTRUSTED_PORT))
        still_on(s, page)
        equal(button(s, client), None, "an error page's button")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def name_not_found_then_network_returns():
    """The service's name cannot be looked up: the page says so, and the client tries again by itself
    when the network comes back."""
    set_development_host(None)
    with stand() as s:
        client = s.start(["--devmode"])
        address = "https://%s/login" % DEVELOPMENT
        error_page(s, client, "Korvid's address can't be found", "The name %s could not be looked up." % DEVELOPMENT,
                   "Korvid tries again by itself", "Address: " + address, name="name-not-found")
        equal(s.requests(), [], "requests")
        set_development_host("127.0.0.1")
        network_returns()
        s.wait_page(lambda p: p["href"] == address)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


@case
def connection_timed_out_then_network_returns():
    """A connection attempt that nothing answers times out (the sandbox's own network gives up after
    about three seconds); the page says so, and the client tries again when the network comes back.
    A server that takes the connection and never answers is waited for as long as it keeps it open, as
    in any browser: the engine sets no time limit of its own there."""
    unreachable = "10.77.0.1"
    set_development_host(unreachable)
    subprocess.run(["ip", "route", "add", unreachable + "/32", "dev", "korvid0"], check=True)
    with open("/proc/sys/net/ipv4/tcp_syn_retries", "w") as f:
        f.write("1\n")
    with stand() as s:
        client = s.start(["--devmode"])
        address = "https://%s/login" % DEVELOPMENT
        error_page(s, client, "Korvid took too long to answer", "%s did not answer in time." % DEVELOPMENT,
                   "Address: " + address, name="timed-out")
        # The address becomes reachable (a stand-in service on it), and the network comes back.
        subprocess.run(["ip", "route", "del", unreachable + "/32"], check=True)
        subprocess.run(["ip", "addr", "add", unreachable + "/32", "dev", "lo"], check=True)
        serve_at(s, unreachable)
        network_returns()
        s.wait_page(lambda p: p["href"] == address)
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- the page process ---------------------------------------------------------------------------


@case(sanitized=True)
def page_process_ends():
    """The web process is killed: the window reloads its page once by itself, the login intact. Killed
    again soon after, the window shows a page with Reload, which brings the page back."""
    with stand() as s:
        client = s.start()
        home_address = "https://%s/home" % H
        home = log_in(s, client, s.wait_page())

        count = len(s.requests())
        kill_web_processes(client)
        back = s.wait_page(lambda p: p["href"] == home_address, after=home)
        equal([(r["path"], r["session"]) for r in s.requests()[count:]], [("/home", True)],
              "what the reload asked the service")

        kill_web_processes(client)
        _, box = error_page(s, client, "This page stopped working", "stopped unexpectedly, twice in a short time",
                            "Your login and your data are kept.", "Reload", "Address: " + home_address,
                            name="page-stopped")
        count = len(s.requests())
        click_button(client, box)
        s.wait_page(lambda p: p["href"] == home_address, after=back)
        equal([(r["path"], r["session"]) for r in s.requests()[count:]], [("/home", True)],
              "what Reload asked the service")
        close_normally(client)
        equal(client.stderr(), "", "standard error")


# ---- one client per profile ----------------------------------------------------------------------


def stacking(s):
    """The clients' windows on the screen, the top one first."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=s.x_env, capture_output=True, text=True,
                          check=True).stdout
    return [int(m.group(1), 16) for m in re.finditer(
        r"^\s+(0x[0-9a-f]+) .*\(\"app\.korvid\.desktop\" \"app\.korvid\.desktop\"\)\s+(\d+)x(\d+)", tree, re.M)
        if int(m.group(2)) > 1]


@case
def one_client_per_profile():
    """A second start on a profile raises the running window and ends with status 0; one with --devmode
    is refused and leaves the running window as it is; another profile runs side by side. A profile is
    free again however its client ended, and a start beside a client that does not answer fails."""
    with stand() as s:
        first = s.start()
        window = first.window()
        page = s.wait_page()

        development = s.start(["--devmode"])
        equal(development.wait(), 101, "exit status of a second start with --devmode")
        equal(development.stderr(), "Failed to setup app: error encountered during setup hook: Korvid already "
              "runs on this profile for %s; close it before starting Korvid for %s\n" % (H, DEVELOPMENT),
              "standard error of a second start with --devmode")
        still_on(s, page)

        # Another profile (another home) runs beside it, its window on top and focused.
        other_home = os.path.join(s.root, "other")
        s.make_home(other_home)
        other = s.start(env=s.client_env(home=other_home))
        other_window = wait_for("the other profile's window",
                                lambda: next((w for w in first.windows() if w != window), None))
        s.wait_page(after=page)
        s.xdotool("windowfocus", str(other_window))
        wait_for("the other window focused", lambda: s.xdotool("getwindowfocus").strip() == str(other_window))
        equal(stacking(s)[0], other_window, "the top window")

        # Started again from a launcher, which names the moment of the click in its startup notification.
        startup_id = "korvid-launcher-1_TIME%d" % harness.X11(s.display).server_time()
        again = s.start(env=s.client_env(DESKTOP_STARTUP_ID=startup_id))
        equal(again.wait(), 0, "exit status of a second start")
        equal(again.stderr(), "", "standard error of a second start")
        wait_for("the first window on top", lambda: stacking(s)[0] == window)
        wait_for("the first window focused", lambda: s.xdotool("getwindowfocus").strip() == str(window))
        equal(first.xprop("_NET_STARTUP_ID"), '_NET_STARTUP_ID(UTF8_STRING) = "%s"\n' % startup_id,
              "the startup notification the first window completed")
        equal(sorted(first.windows()), sorted([window, other_window]), "windows")
        equal([(r["host"], r["path"]) for r in s.requests()], [(H, "/login")] * 2,
              "requests: one start on each profile")

        # However the running client ends, the profile is free again.
        other._window = other_window
        close_normally(other)
        equal(first.stderr() + other.stderr(), "", "standard error")
        # (What the engine's helpers of a killed client still say is theirs.)
        first.kill()
        wait_for("no window left", lambda: not first.windows())
        third = s.start()
        third.window()
        s.wait_page(lambda p: p["href"] == "https://%s/login" % H, after=page)
        close_normally(third)
        equal(third.stderr(), "", "standard error of the start after the end")

        # A client that holds the profile and does not answer (here: the test holds its lock).
        with open(os.path.join(s.home, ".local/share/app.korvid.desktop/korvid-instance.lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            silent = s.start()
            equal(silent.wait(), 101, "exit status beside a client that does not answer")
            equal(silent.stderr(), "Failed to setup app: error encountered during setup hook: Korvid already "
                  "runs on this profile but did not answer; close it before starting Korvid again\n",
                  "standard error beside a client that does not answer")
