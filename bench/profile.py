#!/usr/bin/env python3
"""Where the CPU time of a start-up goes: perf samples of every process of the tree, from exec to the
login page's load event, by process and by library.

    bench/profile.py --out RESULTS.json [--runs 3] [--only NAMES] [--variant ...]

Runs inside tests/support/sandbox.py, on the stand of bench/benchlib.py. Each run starts the program in
a fresh home under `perf record -e cpu-clock` (a software clock: no hardware counters are needed, and
child processes are followed whatever namespaces the engine's sandbox gives them), and counts the
samples taken before the load event: at 1000 samples a second, one sample is a millisecond of CPU.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

import benchlib

FREQUENCY = 1000
SAMPLE = re.compile(r"^\s*(.+?)\s+(\d+)/(\d+)\s+([\d.]+):\s+[0-9a-f]+\s+\((.*)\)\s*$")


def library(dso):
    if dso.startswith("[kernel"):
        return "kernel"
    name = os.path.basename(dso)
    # libLLVM-15.so.1 -> libLLVM; libwebkitgtk-6.0.so.4.13.9 -> libwebkitgtk
    return re.sub(r"(-[\d.]+)?\.so.*$", "", name) or dso


def profile_run(bench, program, folder):
    home = bench.home(program.name)
    program.prepare_home(bench.stand, home)
    data = os.path.join(folder, "%s-%d.perf" % (program.name, time.monotonic_ns()))
    run = bench.start(program, home, wrapper=["perf", "record", "-q", "-e", "cpu-clock", "-F", str(FREQUENCY),
                                              "-k", "CLOCK_MONOTONIC", "-o", data, "--"])
    try:
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            children = benchlib.children_map().get(run.process.pid, [])
            if children:
                run.root_pid = children[0]
                break
            time.sleep(0.005)
        timing = run.wait_load()
        # The load event as a time of the monotonic clock perf stamps its samples with.
        load = time.monotonic() - (time.time() - timing["data"]["load"] / 1000.0)
    finally:
        try:
            os.kill(run.root_pid, signal.SIGTERM)
        except OSError:
            pass
        try:
            run.process.wait(20)
        except subprocess.TimeoutExpired:
            pass
        run.end()
        shutil.rmtree(home, ignore_errors=True)
    script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,pid,tid,time,ip,dso"],
                            capture_output=True, text=True, errors="replace").stdout
    os.unlink(data)
    names, samples = {}, []
    for line in script.splitlines():
        match = SAMPLE.match(line)
        if not match:
            continue
        comm, pid, tid, at, dso = match.group(1), int(match.group(2)), int(match.group(3)), float(match.group(4)), match.group(5)
        if tid == pid:
            names[pid] = comm
        if at <= load:
            samples.append((pid, dso))
    counts = {}
    for pid, dso in samples:
        process = names.get(pid, "?")
        key = process + "\t" + library(dso)
        counts[key] = counts.get(key, 0) + 1000.0 / FREQUENCY
    return counts


def main():
    parser = benchlib.command_line(__doc__)
    parser.add_argument("--runs", type=int, default=3)
    args = benchlib.parse(parser)
    programs = benchlib.programs_from(args)

    results = benchlib.results_for(programs, runs={})
    with benchlib.Bench(args.korvid, keep=args.keep) as bench:
        for number in range(args.runs):
            for program in programs:
                counts = benchlib.measure(results, "profile", "%d %s" % (number, program.name),
                                          lambda: profile_run(bench, program, bench.log_dir))
                results["runs"].setdefault(program.name, []).append(counts)
                print("profile %d %-16s %.0f ms of CPU to the load event" % (number, program.name, sum(counts.values())),
                      file=sys.stderr, flush=True)
    benchlib.save(results, args.out)


if __name__ == "__main__":
    main()
