"""A disk that refuses to be written: a home on a small file system that fills up, and a profile
mounted read-only. Downloads fail with the reason in the window and leave no partial file; a permission
answer that cannot be saved holds for the session and its failure is said once; a start where the
profile cannot be made is the documented start-up report with status 101.

The stand runs in its own mount namespace (tests/support/sandbox.py), where these mounts are private.
"""

import os
import errno
import re
import subprocess
import sys
import tempfile

import e2e
from cases import case
from e2e import check, close_normally, equal, start_on
from harness import PRODUCTION, wait_for
from window_reader import click_widget, wait_widget

ORIGIN = "https://%s" % PRODUCTION
PERMISSIONS = "https://%s/permissions" % PRODUCTION
DOWNLOADS = "https://%s/downloads" % PRODUCTION
PROFILE = ".local/share/app.korvid.desktop"
QUERY = "navigator.permissions.query({name: %r}).then(status => status.state)"
SAVE_FAILED = (r"^Failed to save the answers to permission requests: .*: %s\. They hold until Korvid is "
               r"closed\.\n$")


def system_text(s, code):
    """The system's words for an error number in the client's language (its environment's locale)."""
    program = ("import ctypes, locale, sys\n"
               "locale.setlocale(locale.LC_ALL, '')\n"
               "libc = ctypes.CDLL('libc.so.6')\n"
               "libc.strerror.restype = ctypes.c_char_p\n"
               "sys.stdout.write(libc.strerror(int(sys.argv[1])).decode())\n")
    return subprocess.run([sys.executable, "-c", program, str(code)], env=s.client_env(), capture_output=True,
                          text=True, check=True).stdout


def mount(*args):
    subprocess.run(["mount", *args], check=True)


def read_only(folder):
    """Makes `folder` read-only in place (a read-only bind mount of itself); returns how to undo it."""
    mount("--bind", folder, folder)
    mount("-o", "remount,ro,bind", folder)
    return lambda: subprocess.run(["umount", folder], check=True)


def fill(folder, leave=0):
    """Fills the file system of `folder` up to `leave` bytes free."""
    path = os.path.join(folder, "filler")
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 65536)
        except OSError:
            pass
    if leave:
        os.truncate(path, max(0, os.path.getsize(path) - leave))


def answer(s, client, page, button, sentence, choice):
    before = len(s.reports("permission"))
    client.click(button, page)
    wait_widget(s, client, sentence, "label")
    click_widget(s, client, choice, after=sentence)
    name = button.removeprefix("ask-")
    return wait_for("the page's answer", lambda: next(
        (r["data"]["answer"] for r in s.reports("permission")[before:] if r["data"]["name"] == name), None))


def asked_again(s, client, page, button):
    before = len(s.reports("permission"))
    client.click(button, page)
    name = button.removeprefix("ask-")
    return wait_for("the page's answer", lambda: next(
        (r["data"]["answer"] for r in s.reports("permission")[before:] if r["data"]["name"] == name), None))


def unsaved_answers_hold(s, client, page, reason):
    """Two answers the disk refuses: both hold for the session, asked again without a prompt, and one
    line on standard error says so."""
    equal(answer(s, client, page, "ask-notifications", "%s wants to show notifications" % ORIGIN, "Allow"),
          "granted", "the page's answer")
    equal(answer(s, client, page, "ask-geolocation", "%s wants to know your location" % ORIGIN, "Block"),
          "error 1", "the page's answer")
    equal(asked_again(s, client, page, "ask-notifications"), "granted", "notifications asked again")
    equal(asked_again(s, client, page, "ask-geolocation"), "error 1", "geolocation asked again")
    equal(s.command(QUERY % "notifications")["result"], "granted", "the query for notifications")
    close_normally(client)
    stderr = client.stderr()
    check(re.match(SAVE_FAILED % re.escape(system_text(s, reason)), stderr), "standard error: %r" % stderr)


@case
def full_disk():
    """A home on a file system of 256 MB: a download that fills it fails with the reason in the window and
    leaves nothing in the download folder; with the disk full, answers to permission requests hold for
    the session and the failure is said once; the next start on the full disk still works."""
    home = tempfile.mkdtemp(prefix="korvid-full-home-")
    mount("-t", "tmpfs", "-o", "size=256m,mode=0700", "tmpfs", home)
    try:
        with e2e.stand(home=home) as s:
            downloads = os.path.join(home, "Downloads")
            os.makedirs(downloads)
            # The engine's sandbox shows its web process the home, not the stand's shader cache beside it.
            # The runtime folder is a file system of its own, as a desktop's /run/user/<uid> is (on a
            # full one the engine's sandbox cannot start its helpers and WebKit ends the client).
            runtime = os.path.join(s.root, "runtime")
            os.makedirs(runtime, mode=0o700)
            env = s.client_env(MESA_SHADER_CACHE_DISABLE="true", XDG_RUNTIME_DIR=runtime)
            client, page = start_on(s, DOWNLOADS, env=env)
            fill(home, leave=64 * 1024)
            client.click("slow", page)
            # (The engine's own words for the failure, in English whatever the user's language.)
            wait_widget(s, client, "slow.bin could not be downloaded: the file could not be written (Error writing"
                        " to file: No space left on device)", "label", timeout=30)
            equal(os.listdir(downloads), [], "the download folder after the failure")
            e2e.still_on(s, page)
            close_normally(client)
            equal(client.stderr(), "", "standard error after the failed download")

            fill(home)
            client, page = start_on(s, PERMISSIONS, env=env)
            unsaved_answers_hold(s, client, page, errno.ENOSPC)
            check(not os.path.exists(os.path.join(home, PROFILE, "korvid-permissions")),
                  "no answers file on the full disk")
            check([n for n in os.listdir(os.path.join(home, PROFILE)) if n.startswith("korvid-permissions")] == [],
                  "no half-written answers file")
    finally:
        subprocess.run(["umount", "-l", home], check=False)
        os.rmdir(home)


@case
def read_only_profile():
    """Where the profile cannot be made (its parent folder is read-only) the start fails with the
    documented report and status 101 and no window; a profile that is there but read-only starts, and
    answers to permission requests hold for the session with the failure said once; a download folder
    that is read-only fails the download with the reason in the window."""
    with e2e.stand() as s:
        data = os.path.join(s.home, ".local/share")
        undo = read_only(data)
        try:
            client = s.start()
            equal(client.wait(), 101, "exit status where the profile cannot be made")
            equal(client.stderr(), "Failed to setup app: error encountered during setup hook: %s (os error %d)\n"
                  % (system_text(s, errno.EROFS), errno.EROFS), "standard error where the profile cannot be made")
            equal(client.windows(), [], "windows")
        finally:
            undo()

        client, page = start_on(s, "/login")
        close_normally(client)
        undo = read_only(os.path.join(s.home, PROFILE))
        try:
            client, page = start_on(s, PERMISSIONS)
            unsaved_answers_hold(s, client, page, errno.EROFS)
        finally:
            undo()

        downloads = os.path.join(s.home, "Downloads")
        os.makedirs(downloads)
        undo = read_only(downloads)
        try:
            client, page = start_on(s, DOWNLOADS)
            client.click("attachment", page)
            # (The engine's own words for the failure, in English whatever the user's language.)
            wait_widget(s, client, "report.txt could not be downloaded: the file could not be written (Error opening"
                        " file \u201c%s\u201d: Read-only file system)" % os.path.join(downloads, "report.txt"), "label")
            equal(os.listdir(downloads), [], "the download folder")
            close_normally(client)
            equal(client.stderr(), "", "standard error of the read-only download folder")
        finally:
            undo()
