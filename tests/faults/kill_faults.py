"""The client killed with SIGKILL at a random moment of a start, a page load, a download and an answer
to a permission request. After every kill the next start works (it shows its window and page), the
profile's lock is free, the permission answers file is either the one before the answer or the one
after it, and no partial download is left under its final name.

Each case prints its seed (KORVID_FAULTS_SEED repeats a run) and every moment it killed the client
at, then a line with its figures: runs, survived, lost.
"""

import fcntl
import os
import random
import subprocess
import time

import e2e
from cases import case
from e2e import equal
from harness import PRODUCTION, wait_for
from window_reader import wait_widget

ORIGIN = "https://%s" % PRODUCTION
PROFILE = ".local/share/app.korvid.desktop"
HEADER = "# Korvid: the answers to sites' permission requests (origin permission allow|block)\n"
# The answers file before an answer: a block kept from earlier; after it: the new answer beside it.
OLD_ANSWERS = HEADER + "%s geolocation block\n" % ORIGIN
NEW_ANSWERS = HEADER + "%s notifications allow\n%s geolocation block\n" % (ORIGIN, ORIGIN)
# The slow download's name, and its size when complete (it never completes within a run).
DOWNLOAD = "slow.bin"


def rng_for(what):
    seed = int(os.environ.get("KORVID_FAULTS_SEED") or time.time_ns() % (1 << 32))
    print("%s: seed %d (KORVID_FAULTS_SEED=%d repeats it)" % (what, seed, seed), flush=True)
    return random.Random(seed)


def started(s):
    """A start that must work: its window shows and the login page loads."""
    client = s.start()
    client.window()
    return client, s.wait_page(lambda p: p["href"] == "https://%s/login" % PRODUCTION, after=s.current_page())


def descendants(pid):
    """The processes `pid` started and theirs (the engine's web and network processes)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def lock_is_free(s):
    folder = os.path.join(s.home, PROFILE)
    # Killed before it made its profile folder, the client held no lock in it.
    if not os.path.isdir(folder):
        return True
    with open(os.path.join(folder, "korvid-instance.lock"), "a") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        fcntl.flock(lock, fcntl.LOCK_UN)
        return True


def answers(s):
    try:
        with open(os.path.join(s.home, PROFILE, "korvid-permissions"), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def downloads(s):
    folder = os.path.join(s.home, "Downloads")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class Runs:
    """Kills at random moments, each checked by what the next start and the profile show."""

    def __init__(self, what, runs):
        self.what = what
        self.runs = runs
        self.rng = rng_for(what)
        self.survived = 0
        self.lost = []
        self.pending = None

    def after_kill(self, s, number, moment, expected_answers, helpers):
        """What can be seen at once: the lock and the answers file. The download folder is looked at
        once the engine's processes the client left have ended (settle()), while the next start runs."""
        problems = []
        if not lock_is_free(s):
            problems.append("the profile's lock is held")
        if answers(s) not in expected_answers:
            problems.append("the answers file is %r" % answers(s))
        state = {OLD_ANSWERS: ", the answers file the old one", NEW_ANSWERS: ", the answers file the new one"}
        print("run %d: %s killed after %.3f s%s" % (number, self.what, moment, state.get(answers(s), "")), flush=True)
        self.pending = (number, problems, helpers)

    def settle(self, s):
        if self.pending is None:
            return
        number, problems, helpers = self.pending
        self.pending = None
        wait_for("the killed client's engine processes to end",
                 lambda: not any(os.path.exists("/proc/%d" % pid) for pid in helpers), timeout=30)
        # The engine writes a download beside its final name (".wkdownload") and keeps an empty file
        # under the final name meanwhile; nothing of either may stay.
        left = downloads(s)
        if left:
            problems.append("left in the download folder: %r" % left)
            for name in left:
                os.remove(os.path.join(s.home, "Downloads", name))
        if problems:
            print("run %d lost: %s" % (number, "; ".join(problems)), flush=True)
            self.lost.append((number, problems))
        else:
            self.survived += 1

    def report(self, s):
        # The start after the last kill works too.
        client, _ = started(s)
        self.settle(s)
        e2e.close_normally(client)
        print("figures: %s: runs %d, survived %d, lost %d" % (self.what, self.runs, self.survived, len(self.lost)),
              flush=True)
        equal(self.lost, [], "runs whose kill lost something")


def kill_runs(what, runs, act, downloading=False):
    """`runs` kills. `act(s, rng, settle)` starts the client to be killed and returns (client, the moment
    to kill at, the answers files acceptable after the kill). With `downloading`, the download folder is
    looked at once the killed client's engine processes have ended: `act` calls settle() before its
    download starts, while the next client runs; otherwise at once."""
    r = Runs(what, runs)
    with e2e.stand() as s:
        for number in range(1, runs + 1):
            client, moment, expected = act(s, r.rng, lambda: r.settle(s))
            # The fault itself: the kill lands `moment` seconds into what `act` started, a moment drawn
            # from the seed. Nothing is waited for here; whatever the client has done by then is what the
            # next start must cope with.
            time.sleep(moment)
            helpers = descendants(client.process.pid) if downloading else []
            client.process.kill()
            client.process.wait()
            r.after_kill(s, number, moment, expected, helpers)
            if not downloading:
                r.settle(s)
        r.report(s)


@case
def killed_while_starting():
    """Killed anywhere from the process's start to its page shown: the next start works."""
    def act(s, rng, settle):
        return s.start(), rng.uniform(0, 2.0), (None,)
    kill_runs("start", 110, act)


@case
def killed_while_loading():
    """Killed while the window loads a page: the next start works, the login is not half-kept."""
    def act(s, rng, settle):
        client, page = started(s)
        s.navigate("https://%s/lab?run=%d" % (PRODUCTION, rng.randrange(1 << 30)))
        return client, rng.uniform(0, 0.6), (None,)
    kill_runs("page load", 30, act)


@case
def killed_while_downloading():
    """Killed while a download runs: nothing under the download's name is left behind once the engine's
    processes have ended. (While the download runs the engine keeps an empty file under its final name
    beside the one it writes; its network process removes both when the client's end cancels it.)
    The previous client's engine processes end while the next start runs."""
    def act(s, rng, settle):
        client, page = started(s)
        s.navigate("https://%s/downloads" % PRODUCTION)
        page = s.wait_page(lambda p: p["href"] == "https://%s/downloads" % PRODUCTION, after=page)
        # A pointer already over the link would reach the new window without moving: no click.
        s.xdotool("mousemove", "0", "0")
        settle()
        client.click("slow", page)
        return client, rng.uniform(0, 1.5), (None,)
    kill_runs("download", 30, act, downloading=True)


@case
def killed_while_answering():
    """Killed around the moment the user answers a permission request: the answers file is the old one
    or the new one, never a mix or an empty file."""

    def act(s, rng, settle):
        path = os.path.join(s.home, PROFILE, "korvid-permissions")
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        with open(path, "w") as f:
            f.write(OLD_ANSWERS)
        client, page = started(s)
        s.navigate("https://%s/permissions" % PRODUCTION)
        page = s.wait_page(lambda p: p["href"] == "https://%s/permissions" % PRODUCTION, after=page)
        s.xdotool("mousemove", "0", "0")
        client.click("ask-notifications", page)
        box = wait_widget(s, client, "Allow", "push button")["box"]
        # The pointer over Allow, then the click on its way while the moment to kill at runs: the kill
        # falls before, during or after the answer is saved.
        client.focus()
        g = client.geometry()
        s.xdotool("mousemove", "--sync", str(g["X"] + int(box[0] + box[2] / 2)),
                  str(g["Y"] + int(box[1] + box[3] / 2)))
        clicking = subprocess.Popen(["xdotool", "click", "1"], env=s.x_env)
        s.processes.append(clicking)
        return client, rng.uniform(0, 0.04), (OLD_ANSWERS, NEW_ANSWERS)
    kill_runs("permission answer", 30, act)
