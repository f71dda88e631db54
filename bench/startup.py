#!/usr/bin/env python3
"""Start-up time and memory of korvid, the naive WebKitGTK floor and Chromium's app mode, side by side.

    bench/startup.py --out RESULTS.json [--rounds N] [--korvid PATH] [--floor PATH] [--chromium PATH]
                     [--variant NAME=PROGRAM[:VAR=VALUE,...]] ...

Runs inside tests/support/sandbox.py (bench/run does that), on the stand of the end-to-end tests: the
stand-in service, Xvfb and a session bus. Every run starts the program in a home of its own and times,
from the moment it is started, the login page's load event and first contentful paint, which the page
reports to the service with the Performance API. Once loaded (plus a short settle) it sums the PSS of
the program's whole process tree (the engine's helper processes included), then ends the tree.

A round runs each program once with a fresh profile, then once more in that same home (warm profile),
in the order given: korvid, floor, Chromium, korvid, ... A first round warms the page cache and is
not counted. A variant is one of the programs (korvid, floor, chromium, or a path to another korvid
build) with variables added to its environment, for trying a tuning without rebuilding.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import harness  # noqa: E402

START_URL = "https://%s/login" % harness.PRODUCTION
WIDTH, HEIGHT = 1280, 850
SETTLE = 2.0  # seconds after the load event before the memory is read
TIMEOUT = 40.0
SMAPS = None  # a folder for each loaded run's PSS by mapping (--smaps)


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


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ms(pid):
    """User plus system time the process has used so far."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def mappings_kib(pid):
    """PSS by mapping (file, or [heap], [anon], ...): where a process's memory is."""
    out, name = {}, None
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                head = line.split()
                if not head:
                    continue
                if not head[0].endswith(":") or "-" in head[0]:
                    name = head[5] if len(head) > 5 else "[anon]"
                elif head[0] == "Pss:":
                    out[name] = out.get(name, 0) + int(head[1])
    except OSError:
        pass
    return out


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


class Reports:
    """Follows the service's log from the end, for the reports of the run just started."""

    def __init__(self, path):
        self.path = path
        self.offset = os.path.getsize(path) if os.path.exists(path) else 0

    def new(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8") as f:
            f.seek(self.offset)
            text = f.read()
        complete = text[:text.rfind("\n") + 1]
        self.offset += len(complete.encode())
        return [json.loads(line) for line in complete.splitlines() if line.strip()]


class Program:
    def __init__(self, name, kind, binary, env=None):
        self.name, self.kind, self.binary, self.env = name, kind, binary, dict(env or {})

    def prepare_home(self, stand, home):
        stand.make_home(home)
        if self.kind == "chromium":
            # Chromium trusts its own NSS database, not the system bundle the sandbox extends.
            nssdb = os.path.join(home, ".pki", "nssdb")
            os.makedirs(nssdb)
            for args in (["-N", "--empty-password"],
                         ["-A", "-t", "C,,", "-n", "Korvid Test CA", "-i",
                          os.path.join(stand.tls, "ca.crt")]):
                subprocess.run(["certutil", "-d", "sql:" + nssdb, *args], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def command(self, home):
        if self.kind == "chromium":
            return [self.binary, "--app=" + START_URL, "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + os.path.join(home, "chromium-profile"),
                    "--window-size=%d,%d" % (WIDTH, HEIGHT)]
        if self.kind == "floor":
            return [self.binary, START_URL]
        return [self.binary]


def end_tree(process):
    tree = process_tree(process.pid)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    deadline = time.monotonic() + 5
    for pid in tree[1:]:
        while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid):
            time.sleep(0.02)
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def run_once(stand, program, home, log_dir):
    reports = Reports(stand.service_log)
    env = stand.client_env(home=home, **program.env)
    stderr_path = os.path.join(log_dir, "%s-%d.stderr" % (program.name, time.monotonic_ns()))
    stderr = open(stderr_path, "wb")
    started = time.time()
    process = subprocess.Popen(program.command(home), env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=stderr)
    stderr.close()
    try:
        timing = None
        seen = []
        deadline = time.monotonic() + TIMEOUT
        while timing is None:
            for entry in reports.new():
                seen.append(entry.get("report") or entry.get("path") or entry.get("kind"))
                if entry.get("kind") == "report" and entry.get("report") == "timing":
                    timing = entry
            if process.poll() is not None:
                raise RuntimeError("%s exited with %s before the page loaded" % (program.name, process.returncode))
            if time.monotonic() > deadline:
                with open(stderr_path, "rb") as f:
                    said = f.read()[-400:].decode(errors="replace").strip()
                if shutil.which("gdb"):
                    # Where a stalled start-up waits, for the log: the main thread's stack.
                    trace = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "bt 25"],
                                           capture_output=True, text=True, timeout=60).stdout
                    with open(stderr_path + ".gdb", "w") as f:
                        f.write(trace)
                    said += " | main thread: " + " <- ".join(
                        line.split(" in ")[-1].split(" (")[0] for line in trace.splitlines() if line.startswith("#"))
                raise RuntimeError("%s: no load event within %.0f s; the service saw %s; processes %s; "
                                   "standard error ends %r" % (
                                       program.name, TIMEOUT, seen[:20],
                                       [process_name(p) for p in process_tree(process.pid)], said))
            time.sleep(0.01)
        # Processor time of the tree up to the load event: the work start-up costs, which a busy machine
        # stretches less than the wall-clock times.
        cpu = sum(cpu_ms(pid) for pid in process_tree(process.pid))
        time.sleep(SETTLE)
        tree = process_tree(process.pid)
        by_process = {}
        for pid in tree:
            name = process_name(pid)
            by_process[name] = by_process.get(name, 0) + pss_kib(pid)
        if SMAPS:
            with open(os.path.join(SMAPS, "%s-%d.json" % (program.name, time.monotonic_ns())), "w") as f:
                json.dump({"%s %d" % (process_name(pid), pid): mappings_kib(pid) for pid in tree}, f, indent=1)
        data = timing["data"]
        return {"load_ms": data["load"] - started * 1000.0,
                "fcp_ms": None if data["fcp"] is None else data["fcp"] - started * 1000.0,
                "cpu_ms": cpu, "pss_mib": sum(by_process.values()) / 1024.0, "processes": len(tree),
                "pss_by_process_mib": {k: v / 1024.0 for k, v in by_process.items()},
                "href": timing.get("href")}
    finally:
        end_tree(process)


def load_average():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def parse_variant(text, known):
    name, _, rest = text.partition("=")
    program, _, assignments = rest.partition(":")
    base = known.get(program)
    env = dict(base.env) if base else {}
    for item in filter(None, assignments.split(",")):
        var, _, value = item.partition("=")
        env[var] = value
    if base:
        return Program(name, base.kind, base.binary, env)
    return Program(name, "korvid", os.path.abspath(program), env)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--korvid", default=os.path.join(root, "build/linux/src/korvid"))
    parser.add_argument("--floor", default=os.path.join(root, "build/bench/floor"))
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--only", help="comma-separated names of the programs to run (default: all)")
    parser.add_argument("--variant", action="append", default=[])
    parser.add_argument("--smaps", help="folder for each run's PSS by mapping and process")
    parser.add_argument("--keep", action="store_true", help="keep the stand's folder (logs, homes)")
    args = parser.parse_args()

    global SMAPS
    SMAPS = args.smaps
    programs = [Program("korvid", "korvid", os.path.abspath(args.korvid)),
                Program("floor", "floor", os.path.abspath(args.floor)),
                Program("chromium", "chromium", args.chromium)]
    known = {p.name: p for p in programs}
    programs += [parse_variant(v, known) for v in args.variant]
    if args.only:
        wanted = args.only.split(",")
        programs = [p for p in programs if p.name in wanted]

    results = {"programs": [{"name": p.name, "kind": p.kind, "binary": p.binary, "env": p.env} for p in programs],
               "rounds": [], "failures": [], "load_before": load_average(), "started": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime()),
               "cpus": os.cpu_count()}
    with harness.Stand(os.path.abspath(args.korvid), keep=args.keep) as stand:
        log_dir = os.path.join(stand.root, "logs")
        os.makedirs(log_dir)
        for number in range(args.rounds + 1):
            counted = number > 0
            homes = {}
            runs = {}
            for profile in ("fresh", "warm"):
                for program in programs:
                    if profile == "fresh":
                        homes[program.name] = os.path.join(stand.root, "home-%d-%s" % (number, program.name))
                        program.prepare_home(stand, homes[program.name])
                    sample = None
                    for attempt in range(3):
                        try:
                            sample = run_once(stand, program, homes[program.name], log_dir)
                            break
                        except RuntimeError as e:
                            # A run that never loads is noted and run again, so one stall does not end
                            # a quarter-hour of measurements; three in a row do.
                            results["failures"].append({"round": number, "profile": profile,
                                                        "program": program.name, "error": str(e)})
                            print("round %d %-5s %-16s FAILED: %s" % (number, profile, program.name, e),
                                  file=sys.stderr, flush=True)
                    if sample is None:
                        raise RuntimeError("%s failed three times in a row" % program.name)
                    runs.setdefault(program.name, {})[profile] = sample
                    print("round %d %-5s %-16s load %7.0f ms  fcp %7s ms  cpu %6.0f ms  pss %6.1f MiB  (%d processes)%s" % (
                        number, profile, program.name, sample["load_ms"],
                        "-" if sample["fcp_ms"] is None else "%.0f" % sample["fcp_ms"], sample["cpu_ms"],
                        sample["pss_mib"],
                        sample["processes"], "" if counted else "  [warm-up, not counted]"),
                        file=sys.stderr, flush=True)
            for program in programs:
                shutil.rmtree(homes[program.name], ignore_errors=True)
            if counted:
                results["rounds"].append(runs)
    results["load_after"] = load_average()
    results["finished"] = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime())
    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
