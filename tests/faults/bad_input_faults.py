"""Bad input from outside the page: a damaged permission answers file in the profile, garbage on the
profile's socket (and the socket replaced by a file or a dangling link), and command lines the client
does not know. The client keeps what is valid, says once what it skipped, answers as documented, and
neither crashes nor hangs.
"""

import os
import socket

import e2e
from cases import case
from e2e import check, close_normally, equal, start_on
from harness import DEVELOPMENT, PRODUCTION, wait_for
from window_reader import click_widget, wait_widget

ORIGIN = "https://%s" % PRODUCTION
PROFILE = ".local/share/app.korvid.desktop"
ANSWERS = PROFILE + "/korvid-permissions"
SOCKET = PROFILE + "/korvid-instance.socket"
HEADER = "# Korvid: the answers to sites' permission requests (origin permission allow|block)\n"
QUERY = "navigator.permissions.query({name: %r}).then(status => status.state)"
UNREACHABLE = ("Failed to setup app: error encountered during setup hook: Korvid already runs on this profile "
               "but did not answer; close it before starting Korvid again\n")
# Lines of garbage after the answers: a file far larger than any the client writes.
GARBAGE_LINES = 2_000_000


def damaged_answers():
    """A file with two valid answers for the window's origin (one of them repeated, the later line
    holding), answers of other origins, and every kind of damage; and the numbers of the first skipped
    lines and how many there are."""
    lines = [
        b"\x7fELF\x02\x01\x01\x00\x00\x00\x00\xff\xfe\x00binary",                    # 1 binary
        ("%s notifications block" % ORIGIN).encode(),                                # 2 replaced by line 8
        b"# a comment, caf\xe9",                                                     # comment, bad UTF-8
        ("%s camera allow " % ORIGIN).encode() + b" " * (1 << 20),                   # 4 a line of 1 MB
        ("https://%s\xc3\x28 camera allow" % PRODUCTION).encode("latin-1"),          # 5 bad UTF-8
        ("%s teleport allow" % ORIGIN).encode(),                                     # 6 unknown permission
        ("%s/ microphone allow" % ORIGIN).encode(),                                  # 7 not an origin
        ("%s notifications allow" % ORIGIN).encode(),                                # 8 kept
        ("%s:8443 camera allow" % ORIGIN).encode(),                                  # 9 kept (another origin)
        ("https://%s microphone block" % DEVELOPMENT).encode(),                      # 10 kept (--devmode's)
        ("%s geolocation sometimes" % ORIGIN).encode(),                              # 11 unknown answer
    ]
    text = b"\n".join(lines) + b"\n" + b"\x00\x01garbage \xff\n" * GARBAGE_LINES + b"half-written lin"
    return text, [1, 2, 4, 5, 6], 7 + GARBAGE_LINES + 1


@case
def damaged_permission_answers():
    """A damaged answers file: the valid answers hold, one line on standard error says which lines were
    skipped, and the next answer saved keeps every valid one; the file written back reads cleanly."""
    with e2e.stand() as s:
        path = os.path.join(s.home, ANSWERS)
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        text, first, count = damaged_answers()
        with open(path, "wb") as f:
            f.write(text)
        client, page = start_on(s, "https://%s/permissions" % PRODUCTION)
        equal(s.command(QUERY % "notifications")["result"], "granted", "notifications, the later line")
        equal(s.command("Notification.permission")["result"], "granted", "Notification.permission")
        equal(s.command(QUERY % "geolocation")["result"], "prompt", "geolocation, never validly answered")
        # The file is left as it is until an answer is saved.
        with open(path, "rb") as f:
            check(f.read() == text, "the damaged file was changed before any answer")

        client.click("ask-geolocation", page)
        wait_widget(s, client, "%s wants to know your location" % ORIGIN, "label")
        click_widget(s, client, "Block")
        expected = (HEADER + "%s notifications allow\n%s geolocation block\n%s:8443 camera allow\n"
                    "https://%s microphone block\n" % (ORIGIN, ORIGIN, ORIGIN, DEVELOPMENT))
        wait_for("the answers saved", lambda: open(path, "rb").read() == expected.encode())
        close_normally(client)
        equal(client.stderr(),
              "Skipped lines of %s that are not answers to permission requests, or that a later line replaces: "
              "%s and %d more. The next answer saved leaves them out.\n"
              % (path, ", ".join(map(str, first)), count - len(first)), "standard error")

        # The file written back is read without a word, and holds the same answers.
        client, page = start_on(s, "https://%s/permissions" % PRODUCTION)
        equal(s.command(QUERY % "notifications")["result"], "granted", "notifications after a restart")
        # (The engine tells the page "prompt" for a geolocation block it did not refuse in this session,
        # though the client answers its query "denied": the request itself shows what is remembered.)
        before = len(s.reports("permission"))
        client.click("ask-geolocation", page)
        equal(wait_for("the page's answer", lambda: next(
            (r["data"]["answer"] for r in s.reports("permission")[before:] if r["data"]["name"] == "geolocation"),
            None)), "error 1", "geolocation asked after a restart (PERMISSION_DENIED, no prompt)")
        close_normally(client)
        equal(client.stderr(), "", "standard error of the start after the save")


def talk(path, data, close=True):
    """Connects to the profile's socket as a later start would, sends `data`, and returns the socket."""
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.connect(path)
    try:
        if data:
            peer.sendall(data)
        if close:
            peer.shutdown(socket.SHUT_WR)
    except (BrokenPipeError, ConnectionResetError):
        pass  # the client stopped reading: what an oversized message meets
    return peer


def closed_unanswered(peer, timeout):
    """True once the client has closed `peer`'s connection without writing anything."""
    peer.settimeout(timeout)
    received = b""
    try:
        while True:
            chunk = peer.recv(65536)
            if not chunk:
                break
            received += chunk
    except ConnectionResetError:
        pass
    peer.close()
    equal(received, b"", "what the client answered to garbage")
    return True


@case
def garbage_on_the_profile_socket():
    """Garbage, oversized and half-written messages on the running client's socket: each connection is
    closed without an answer, the window goes on answering, and later starts are handed over at once,
    one of them while a half-written message is still open. With the socket replaced by a plain file or a
    dangling link, a later start reports that the client did not answer (status 101) and the running
    window is left alone; once the client has ended, the next start takes the profile again."""
    with e2e.stand() as s:
        client, page = start_on(s, "/login")
        path = os.path.join(s.home, SOCKET)
        half = talk(path, b"korvid-start\t%s\t" % PRODUCTION.encode(), close=False)
        oversized = talk(path, b"korvid-start\t" + b"a" * (1 << 20) + b"\t\n", close=False)
        peers = [
            talk(path, b""),
            talk(path, b"\n"),
            talk(path, b"hello\n"),
            talk(path, os.urandom(1 << 16).replace(b"\n", b" ")),
            talk(path, b"korvid-start\t\t\n"),
            talk(path, b"korvid-start\t%s\ttoken\textra\n" % PRODUCTION.encode()),
            talk(path, b"korvid-start\t%s\x00\t\n" % PRODUCTION.encode()),
            talk(path, b"shown\t%s\n" % PRODUCTION.encode()),
        ] + [talk(path, os.urandom(512)) for _ in range(100)]
        for peer in peers:
            closed_unanswered(peer, 15)
        # The oversized line is given up after its first bytes, without waiting for the rest.
        closed_unanswered(oversized, 15)
        e2e.still_on(s, page)

        # A start while the half-written message is open: handed over.
        again = s.start()
        equal(again.wait(), 0, "exit status of a start beside a half-written message")
        equal(again.stderr(), "", "standard error of that start")
        # The half-written message is given up once the client stops waiting for its line.
        closed_unanswered(half, 30)
        e2e.still_on(s, page)

        for replace in ("file", "dangling link"):
            os.remove(path)
            if replace == "file":
                with open(path, "w") as f:
                    f.write("korvid-start\n")
            else:
                os.symlink(os.path.join(s.root, "nothing-here"), path)
            refused = s.start()
            equal(refused.wait(), 101, "exit status with the socket replaced by a %s" % replace)
            equal(refused.stderr(), UNREACHABLE, "standard error with the socket replaced by a %s" % replace)
            e2e.still_on(s, page)
        close_normally(client)
        equal(client.stderr(), "", "standard error of the running client")

        # The profile is taken again over a dangling link where its socket was, and the new socket works.
        check(os.path.islink(path), "the dangling link is still there")
        client, page = start_on(s, "/login")
        again = s.start()
        equal(again.wait(), 0, "exit status of a start after the socket was replaced")
        close_normally(client)
        equal(client.stderr() + again.stderr(), "", "standard error")


@case
def unknown_and_repeated_arguments():
    """Every argument but --devmode is ignored, wherever it stands and however often (the manual page):
    options of other programs, a misspelt switch, bytes that are not UTF-8 and an empty argument start
    the normal window; --devmode among them, once or twice, starts the development one."""
    starts = [
        (["--help", "--version", "--DEVMODE", "-devmode", "--devmode=1", "", "--", b"\xff\xfe", "--display=:99"],
         "https://%s/login" % PRODUCTION),
        (["x", "--devmode", "--gtk-debug=all", "--devmode"], "https://%s/login" % DEVELOPMENT),
    ]
    with e2e.stand() as s:
        after = None
        for args, shown in starts:
            client = s.start(args)
            client.window()
            after = s.wait_page(lambda p: p["href"] == shown, after=after)
            close_normally(client)
            equal(client.stderr(), "", "standard error with %r" % args)
