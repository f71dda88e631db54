#!/usr/bin/env python3
"""A long day: a thousand page changes and in-page updates in a web application, then idle time.

    bench/soak.py --out RESULTS.json [--pages 1000] [--updates 2] [--idle 60] [--gobjects LIB]
                  [--only NAMES] [--variant ...]

Runs inside tests/support/sandbox.py, on the stand of bench/benchlib.py. For each program: start it in
a fresh home on the login page, then send the page to the stand-in service's small application
(/soak: images, a table, a form, a stylesheet and a script, all on the service host). Each of its pages
makes --updates in-page updates (data fetched, the table rebuilt, images and form changed, the address
replaced) and then moves to the next page by a link, the form or script, in turn, --pages times; the
last page stays, and the program idles for --idle seconds.

At the first application page (before it starts moving), every hundred pages, at the last page and
after the idle time it reads the whole tree's PSS and, for the program's own process, its threads
(/proc/PID/status), open file descriptors (/proc/PID/fd) and live GObjects: the GTK programs run with
bench/gobjects (--gobjects) preloaded, which counts the objects made through g_object_new and its
variants and those disposed since.
"""

import os
import shutil
import struct
import sys
import time

import benchlib

SETTLE = 2.0
HOLD = 6  # seconds the first application page waits before it moves on: the first sample's time


def gobjects_alive(path):
    try:
        with open(path, "rb") as f:
            made, gone = struct.unpack("qq", f.read(16))
    except (OSError, struct.error):
        return None
    return made - gone


def gobject_types(path):
    """{type name: objects alive} from bench/gobjects' table."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return {}
    out = {}
    for offset in range(64, len(data) - 63, 64):
        kind, alive = struct.unpack_from("Qq", data, offset)
        if kind:
            name = data[offset + 16:offset + 64].split(b"\0")[0].decode(errors="replace")
            out[name] = out.get(name, 0) + alive
    return out


def sample(run, label, counts, types=False):
    tree = run.tree()
    pss = benchlib.by_process(tree, benchlib.pss_kib)
    status = benchlib.read("/proc/%d/status" % run.root_pid) or ""
    fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
    once = benchlib.resident_once_kib(tree)
    return {"label": label, "at": time.monotonic(), "pss_mib": sum(pss.values()) / 1024.0,
            "once_mib": None if once is None else once / 1024.0,
            "pss_by_process_mib": {k: v / 1024.0 for k, v in pss.items()}, "processes": len(tree),
            "uss_by_process_mib": {k: v / 1024.0 for k, v in benchlib.by_process(tree, benchlib.uss_kib).items()},
            "threads": int(fields.get("Threads", "0")), "fds": benchlib.fd_count(run.root_pid),
            "gobjects": gobjects_alive(counts) if counts else None,
            "gobject_types": gobject_types(counts) if counts and types else None}


def soak_run(bench, program, pages, updates, idle, gobjects):
    home = bench.home(program.name)
    program.prepare_home(bench.stand, home)
    extra, counts = {}, None
    if gobjects and program.kind in ("korvid", "floor"):
        counts = os.path.join(home, "gobject-counts")
        extra = {"LD_PRELOAD": gobjects, "BENCH_GOBJECT_COUNTS": counts}
    run = bench.start(program, home, extra)
    samples = []
    try:
        run.wait_load()
        time.sleep(SETTLE)
        samples.append(sample(run, "login page", counts))
        started = time.monotonic()
        run.command("() => { location.href = '/soak?step=1&of=%d&updates=%d&hold=%d'; }" % (pages, updates, HOLD))
        step = lambda entry: entry.get("report") == "soak" and entry["data"]["step"]
        run.wait_report(lambda e: step(e) == 1, "the first application page")
        time.sleep(SETTLE)
        samples.append(sample(run, "first application page", counts, types=True))
        for hundred in range(100, pages, 100):
            # A hundred pages take seconds; the time limit only turns a hang into a failure.
            run.wait_report(lambda e: step(e) == hundred, "application page %d" % hundred, timeout=300)
            samples.append(sample(run, "page %d" % hundred, counts))
        run.wait_report(lambda e: step(e) == pages, "the last application page", timeout=300)
        busy = time.monotonic() - started
        time.sleep(SETTLE)
        samples.append(sample(run, "last page (%d)" % pages, counts, types=True))
        time.sleep(idle)
        samples.append(sample(run, "after %.0f s idle" % idle, counts, types=True))
        return {"samples": samples, "seconds": busy, "pages": pages, "updates": updates,
                "gobjects_counted": counts is not None}
    finally:
        run.end()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = benchlib.command_line(__doc__)
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--updates", type=int, default=2)
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--gobjects", default=os.path.join(benchlib.ROOT, "build/bench/gobjects.so"))
    args = benchlib.parse(parser)
    programs = [p for p in benchlib.programs_from(args) if p.args is None or benchlib.START_URL in p.args]
    gobjects = os.path.abspath(args.gobjects) if os.path.exists(args.gobjects) else None

    results = benchlib.results_for(programs, runs={})
    with benchlib.Bench(args.korvid, keep=args.keep) as bench:
        for program in programs:
            result = benchlib.measure(results, "soak", program.name, lambda: soak_run(
                bench, program, args.pages, args.updates, args.idle, gobjects))
            results["runs"][program.name] = result
            first, last = result["samples"][1], result["samples"][-1]
            print("soak %-16s %d pages in %.0f s; PSS %.1f -> %.1f MiB; threads %d -> %d; fds %s -> %s; "
                  "GObjects %s -> %s" % (program.name, args.pages, result["seconds"], first["pss_mib"],
                                         last["pss_mib"], first["threads"], last["threads"], first["fds"],
                                         last["fds"], first["gobjects"], last["gobjects"]),
                  file=sys.stderr, flush=True)
    benchlib.save(results, args.out)


if __name__ == "__main__":
    main()
