"""What the benches share: the programs compared and the environment they run in, their process trees
and what /proc says about them, the windows they map, and the stand-in page's reports.

Every bench runs inside tests/support/sandbox.py, on the stand of the end-to-end tests (harness.Stand):
the stand-in service, an Xvfb server and a session bus that activates the accessibility bus, as a
desktop does. A program gets the environment a user's session gives it (harness.Stand.client_env, with
its own home) and nothing else: no variable of the engine, the toolkit or the graphics library unless
the program sets it itself. A variant adds variables, and its name and label say so.
"""

import argparse
import array
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import harness  # noqa: E402

ROOT = os.path.dirname(HERE)

START_URL = "https://%s/login" % harness.PRODUCTION
WIDTH, HEIGHT = 1280, 850
TIMEOUT = 40.0
CLOCK_TICK = os.sysconf("SC_CLK_TCK")

# The stand's variables that no user's session has: the end-to-end tests share one Mesa shader cache
# between runs. The benches leave it out, so the cache is the home's own as on a user's machine.
STAND_ONLY = {"MESA_SHADER_CACHE_DIR": None}

# A local page with nothing on it but the report of its load event: what the engine needs at least to
# show a page, with no network and no content (the "engine's own minimum").
EMPTY_PAGE = ("data:text/html,<!doctype html><meta charset=utf-8><title>empty</title><script>"
              "addEventListener('load',()=>setTimeout(()=>{const n=performance.getEntriesByType('navigation')[0];"
              "fetch('https://%s/__report',{method:'POST',mode:'no-cors',body:JSON.stringify({kind:'timing',"
              "token:'empty',href:location.href,data:{load:performance.timeOrigin+(n?n.loadEventStart:"
              "performance.now()),fcp:null}})})}))</script>" % harness.PRODUCTION).replace(" ", "%20")

# What a page can do, asked of the page itself once it has loaded: whether WebGL draws, whether the
# engine composites 3D transforms (the (-webkit-transform-3d) media feature, false when the page is
# drawn flat), which media types it plays, and how long a fixed loop of script takes (about ten times
# longer without the JIT).
FEATURES = r"""(async () => {
  const out = {};
  for (const kind of ['webgl', 'webgl2']) {
    try {
      const c = document.createElement('canvas'); c.width = c.height = 4;
      const gl = c.getContext(kind);
      if (!gl) { out[kind] = false; continue; }
      gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);
      const px = new Uint8Array(4); gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      out[kind] = px[1] === 255 && px[0] === 0;
    } catch (e) { out[kind] = false; }
  }
  out.transform3d = matchMedia('(-webkit-transform-3d)').matches || matchMedia('(transform-3d)').matches;
  const v = document.createElement('video');
  out.media = ['video/webm; codecs="vp8"', 'video/mp4; codecs="avc1.42E01E"', 'audio/ogg; codecs="opus"',
               'audio/wav'].filter(t => v.canPlayType(t)).map(t => t.split(';')[0]);
  out.wasm = typeof WebAssembly === 'object';
  let best = Infinity;
  for (let round = 0; round < 3; round++) {
    const t0 = performance.now(); let x = 0;
    for (let i = 0; i < 1e7; i++) x = (x + i * 7) % 1000003;
    best = Math.min(best, performance.now() - t0 + (x < 0 ? 1 : 0));
  }
  out.loop_ms = Math.round(best);
  return out;
})()"""

# Stops the stand-in page's test channel (a request every 100 ms that only the tests need), so the
# page is as quiet as a login page that waits for its user. Runs once the command's own report is out.
QUIET = "() => { window.fetch = () => new Promise(() => {}); }"


# ---- /proc ----

def children_map():
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields start after the last ')'.
        fields = stat[stat.rindex(")") + 2:].split()
        parents.setdefault(int(fields[1]), []).append(int(name))
    return parents


def process_tree(root):
    parents = children_map()
    tree, queue = [], [root]
    while queue:
        pid = queue.pop()
        tree.append(pid)
        queue.extend(parents.get(pid, []))
    return tree


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def pss_kib(pid):
    for line in (read("/proc/%d/smaps_rollup" % pid) or "").splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return 0


def resident_once_kib(pids):
    """The memory the processes hold together, each physical page counted once however many of them map
    it (from /proc/PID/pagemap; needs root): their whole-tree PSS on a machine where nothing else shares
    their pages, as PSS would be with no other WebKit program running. None without the permission."""
    pages = set()
    for pid in pids:
        ranges = []
        for line in (read("/proc/%d/smaps" % pid) or "").splitlines():
            head = line.split(None, 1)[0] if line else ""
            if "-" in head and not head.endswith(":"):
                start, end = head.split("-")
                ranges.append([int(start, 16), int(end, 16), 0])
            elif head == "Rss:" and ranges:
                ranges[-1][2] = int(line.split()[1])
        try:
            pagemap = open("/proc/%d/pagemap" % pid, "rb")
        except OSError:
            continue
        with pagemap:
            for start, end, rss in ranges:
                if not rss:
                    continue
                pagemap.seek(start // 4096 * 8)
                entries = array.array("Q")
                entries.frombytes(pagemap.read((end - start) // 4096 * 8))
                for entry in entries:
                    if entry >> 63:  # present; bits 0-54 are the page frame, 0 when not permitted
                        frame = entry & ((1 << 55) - 1)
                        if not frame:
                            return None
                        pages.add(frame)
    return len(pages) * 4


def uss_kib(pid):
    """Memory only this process maps (private pages): what ending it would give back."""
    total = 0
    for line in (read("/proc/%d/smaps_rollup" % pid) or "").splitlines():
        if line.startswith(("Private_Clean:", "Private_Dirty:")):
            total += int(line.split()[1])
    return total


def cpu_ms(pid):
    """User and system time of the process and of its children it has waited for."""
    stat = read("/proc/%d/stat" % pid)
    if not stat:
        return 0.0
    fields = stat[stat.rindex(")") + 2:].split()
    return sum(int(fields[i]) for i in (11, 12, 13, 14)) * 1000.0 / CLOCK_TICK


def process_name(pid):
    return (read("/proc/%d/comm" % pid) or "?").strip()


def threads(pid):
    """{thread id: (name, voluntary switches, involuntary switches)}."""
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        status = read("/proc/%d/task/%s/status" % (pid, tid))
        if not status:
            continue
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        out[int(tid)] = (fields.get("Name", "?").strip(), int(fields.get("voluntary_ctxt_switches", 0)),
                         int(fields.get("nonvoluntary_ctxt_switches", 0)))
    return out


def fd_count(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


def mappings_kib(pid):
    """PSS by mapping (file, or [heap], [anon], ...): where a process's memory is."""
    out, name = {}, None
    for line in (read("/proc/%d/smaps" % pid) or "").splitlines():
        head = line.split()
        if not head:
            continue
        if not head[0].endswith(":") or "-" in head[0]:
            name = head[5] if len(head) > 5 else "[anon]"
        elif head[0] == "Pss:":
            out[name] = out.get(name, 0) + int(head[1])
    return out


def by_process(tree, measure):
    """{process name: sum of measure(pid)} over a tree; the engine's helpers have names of their own."""
    out = {}
    for pid in tree:
        name = process_name(pid)
        out[name] = out.get(name, 0) + measure(pid)
    return out


def load_average():
    return [float(x) for x in read("/proc/loadavg").split()[:3]]


def machine():
    return {"load": load_average(), "time": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime()),
            "cpus": os.cpu_count()}


# ---- programs ----

class Program:
    """One contender: kind is korvid (any build of it), floor or chromium; env the variables added to a
    user's session (a variant's); args replace the kind's own arguments."""

    def __init__(self, name, kind, binary, env=None, args=None, label=None):
        self.name, self.kind, self.binary = name, kind, binary
        self.env = dict(env or {})
        self.args = args
        self.label = label or name

    def describe(self):
        return {"name": self.name, "kind": self.kind, "binary": self.binary, "env": self.env,
                "args": self.args, "label": self.label}

    def prepare_home(self, stand, home):
        stand.make_home(home)
        if self.kind == "chromium":
            # Chromium trusts its own NSS database, not the system bundle the sandbox extends.
            nssdb = os.path.join(home, ".pki", "nssdb")
            os.makedirs(nssdb)
            for args in (["-N", "--empty-password"],
                         ["-A", "-t", "C,,", "-n", "Korvid Test CA", "-i", os.path.join(stand.tls, "ca.crt")]):
                subprocess.run(["certutil", "-d", "sql:" + nssdb, *args], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def command(self, home):
        if self.kind == "chromium":
            return [self.binary, "--app=" + START_URL, "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + os.path.join(home, "chromium-profile"),
                    "--window-size=%d,%d" % (WIDTH, HEIGHT)]
        if self.args is not None:
            return [self.binary, *self.args]
        if self.kind == "floor":
            return [self.binary, START_URL]
        return [self.binary]

    def environment(self, bench, home, extra=None):
        """A user's session for this home, with the variant's variables; a value may name the stand's
        folder ({stand}) or a session bus that activates nothing ({bare_bus}), as the old stand had."""
        env = {name: value.replace("{stand}", bench.stand.root).replace(
            "{bare_bus}", bench.bare_bus() if "{bare_bus}" in value else "") for name, value in self.env.items()}
        return bench.stand.client_env(home=home, **dict(STAND_ONLY, **env, **(extra or {})))


def standard_programs(korvid, floor, chromium):
    return [Program("korvid", "korvid", os.path.abspath(korvid), label="korvid"),
            Program("floor", "floor", os.path.abspath(floor), label="naive floor (WebKitGTK defaults)"),
            Program("chromium", "chromium", chromium, label="Chromium --app"),
            Program("engine", "floor", os.path.abspath(floor), args=["--as-korvid", START_URL],
                    label="the engine as korvid sets it up (floor --as-korvid), same page"),
            Program("minimum", "floor", os.path.abspath(floor), args=["--as-korvid", EMPTY_PAGE],
                    label="engine minimum (korvid's engine set-up, local empty page)")]


def parse_variant(text, known):
    """NAME=PROGRAM[:VAR=VALUE,...]: PROGRAM is one of the known programs or the path of a korvid build."""
    name, _, rest = text.partition("=")
    program, _, assignments = rest.partition(":")
    base = known.get(program)
    env = dict(base.env) if base else {}
    for item in filter(None, assignments.split(",")):
        var, _, value = item.partition("=")
        env[var] = value
    if base:
        return Program(name, base.kind, base.binary, env, base.args, label=name)
    return Program(name, "korvid", os.path.abspath(program), env, label=name)


def select(programs, only):
    if not only:
        return programs
    wanted = only.split(",")
    return [p for p in programs if p.name in wanted]


def add_arguments(parser):
    parser.add_argument("--korvid", default=os.path.join(ROOT, "build/linux/src/korvid"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build/bench/floor"))
    parser.add_argument("--xwatch", default=os.path.join(ROOT, "build/bench/xwatch"))
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--only", help="comma-separated names of the programs to run (default: all)")
    parser.add_argument("--variant", action="append", default=[])
    parser.add_argument("--keep", action="store_true", help="keep the stand's folder (logs, homes)")


def command_line(doc, out=True):
    """The command line of a bench: its description (the first line of its docstring) and, for a bench
    that writes results, --out. The bench adds its own options, then calls parse()."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    if out:
        parser.add_argument("--out", required=True)
    return parser


def parse(parser):
    """The bench's options with the programs' own (add_arguments), parsed."""
    add_arguments(parser)
    return parser.parse_args()


def programs_from(args):
    programs = standard_programs(args.korvid, args.floor, args.chromium)
    known = {p.name: p for p in programs}
    programs += [parse_variant(v, known) for v in args.variant]
    return select(programs, args.only)


def results_for(programs, **more):
    """The results of one bench: the programs, the machine before, and what the bench adds."""
    return dict({"programs": [p.describe() for p in programs], "before": machine()}, **more)


def save(results, path):
    """Notes the machine after the bench and writes the results for bench/report.py."""
    results["after"] = machine()
    with open(path, "w") as f:
        json.dump(results, f, indent=1)


def measure(results, part, what, run):
    """run() once, and again when it fails (a program that never loads its page, say): the failure is
    kept in results["failures"], which the report states in the part's first line, so one stall does
    not end an hour of measurements and none goes unsaid. Three failures in a row end the bench."""
    for _ in range(3):
        try:
            return run()
        except RuntimeError as e:
            results.setdefault("failures", []).append({"run": what, "error": str(e)})
            print("%s %s FAILED: %s" % (part, what, e), file=sys.stderr, flush=True)
    raise RuntimeError("%s failed three times in a row" % what)


# ---- the stand ----

class Bench:
    """The stand, with the desktop's accessibility bus already up (a desktop starts it at login, so no
    contender pays for starting it), the window watch, and the runs' logs."""

    def __init__(self, korvid, xwatch=None, keep=False):
        self.stand = harness.Stand(os.path.abspath(korvid), keep=keep)
        self.log_dir = os.path.join(self.stand.root, "logs")
        os.makedirs(self.log_dir)
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], env=self.stand.client_env(), check=True,
                       stdout=subprocess.DEVNULL)
        self.windows = WindowWatch(xwatch, self.stand.x_env) if xwatch and os.path.exists(xwatch) else None
        self._bare_bus = None
        self.homes = 0

    def bare_bus(self):
        """The address of a session bus that activates nothing (started on first use)."""
        if self._bare_bus is None:
            path = os.path.join(self.stand.root, "bare-bus")
            config = path + ".conf"
            with open(config, "w") as f:
                f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                        '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                        "<busconfig><type>session</type><listen>unix:path=%s</listen><policy context='default'>"
                        "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/>"
                        "<allow own='*'/></policy></busconfig>\n" % path)
            process = subprocess.Popen(["dbus-daemon", "--nofork", "--nosyslog", "--config-file=" + config],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.stand.processes.append(process)
            harness.wait_for("the bare session bus", lambda: os.path.exists(path) or process.poll() is not None)
            self._bare_bus = "unix:path=" + path
        return self._bare_bus

    def close(self):
        if self.windows:
            self.windows.close()
        self.stand.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def home(self, name):
        # Short: the engine's sandbox puts sockets in the home's runtime folder, and a socket's path
        # must fit in 108 bytes.
        self.homes += 1
        return os.path.join(self.stand.root, "h%d" % self.homes)

    def start(self, program, home, extra_env=None, wrapper=()):
        """Starts the program; returns a Run. wrapper: a command the program runs under (perf)."""
        reports = Reports(self.stand.service_log)
        stderr_path = os.path.join(self.log_dir, "%s-%d.stderr" % (program.name, time.monotonic_ns()))
        stderr = open(stderr_path, "wb")
        started = time.time()
        process = subprocess.Popen([*wrapper, *program.command(home)],
                                   env=program.environment(self, home, extra_env),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        stderr.close()
        return Run(self, program, process, started, reports, stderr_path)


class Run:
    def __init__(self, bench, program, process, started, reports, stderr_path):
        self.bench, self.program, self.process = bench, program, process
        self.started, self.reports, self.stderr_path = started, reports, stderr_path
        self.seen = []
        self.unread = []  # the service's entries not looked at yet
        self.root_pid = process.pid

    def tree(self):
        return process_tree(self.root_pid)

    def wait_report(self, predicate, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            self.unread += self.reports.new()
            while self.unread:
                entry = self.unread.pop(0)
                self.seen.append(entry.get("report") or entry.get("path") or entry.get("kind"))
                if entry.get("kind") == "report" and predicate(entry):
                    return entry
            if self.process.poll() is not None:
                raise RuntimeError("%s exited with %s before %s" % (self.program.name, self.process.returncode, what))
            if time.monotonic() > deadline:
                raise RuntimeError("%s: no %s within %.0f s; the service saw %s; processes %s; standard error "
                                   "ends %r%s" % (self.program.name, what, timeout, self.seen[:20],
                                                  [process_name(p) for p in self.tree()], self.stderr_tail(),
                                                  self.stall_trace()))
            time.sleep(0.01)

    def wait_load(self):
        return self.wait_report(lambda e: e.get("report") == "timing", "load event")

    def command(self, code, timeout=30):
        """Runs script in the page (the stand-in page's test channel) and returns its result."""
        return self.bench.stand.command(code, timeout)["result"]

    def stderr_tail(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()[-400:].decode(errors="replace").strip()

    def stall_trace(self):
        """Where a stalled start-up waits, for the log: the main thread's stack, when gdb is there."""
        if not shutil.which("gdb"):
            return ""
        trace = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex", "bt 25"],
                               capture_output=True, text=True, timeout=60).stdout
        with open(self.stderr_path + ".gdb", "w") as f:
            f.write(trace)
        return " | main thread: " + " <- ".join(
            line.split(" in ")[-1].split(" (")[0] for line in trace.splitlines() if line.startswith("#"))

    def end(self):
        tree = self.tree()
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        deadline = time.monotonic() + 5
        for pid in tree[1:]:
            while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid):
                time.sleep(0.02)
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


class Reports:
    """Follows the service's log from the end, for the reports of the run just started."""

    def __init__(self, path):
        self.path = path
        self.offset = os.path.getsize(path) if os.path.exists(path) else 0

    def new(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        complete = data[:data.rfind(b"\n") + 1]
        self.offset += len(complete)
        return [json.loads(line) for line in complete.decode("utf-8").splitlines() if line.strip()]


class WindowWatch:
    """bench/xwatch running on the stand's X server: when each top-level window was mapped and when
    its program first drew into it."""

    def __init__(self, binary, env):
        self.events = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the window watch did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            kind, window, pid, at = line.split()
            with self.lock:
                self.events.append((kind, int(window), int(pid), int(at) / 1e9))

    def first(self, since, pids):
        """(seconds to the map, seconds to the first frame) of the first window a process of `pids`
        mapped after `since` (None where nothing was seen)."""
        with self.lock:
            events = list(self.events)
        mapped = next(((w, t) for kind, w, pid, t in events if kind == "map" and t >= since and pid in pids), None)
        if mapped is None:
            return None, None
        frame = next((t for kind, w, pid, t in events if kind == "frame" and w == mapped[0] and t >= mapped[1]), None)
        return mapped[1] - since, None if frame is None else frame - since

    def close(self):
        self.process.terminate()
        self.process.wait()
