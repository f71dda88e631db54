#!/usr/bin/env python3
"""Start-up time, CPU time and memory of korvid, the naive WebKitGTK floor, Chromium's app mode and the
engine's own minimum, side by side.

    bench/startup.py --out RESULTS.json [--rounds N] [--korvid PATH] [--floor PATH] [--chromium PATH]
                     [--variant NAME=PROGRAM[:VAR=VALUE,...]] [--only NAMES] [--smaps DIR]

Runs inside tests/support/sandbox.py (bench/run does that), on the stand of bench/benchlib.py. Every run
starts the program in a home of its own and times, from the moment it is started: the mapping of its
window and the first frame drawn into it (bench/xwatch), and the page's load event and first contentful
paint, which the page reports to the service with the Performance API. At the load event it reads the
CPU time of the program's whole process tree; two seconds later it sums the tree's PSS. Then it asks
the page what it can do (once per program) and ends the tree.

A round runs each program once with a fresh profile, then once more in that same home (warm profile),
in the order given: korvid, floor, Chromium, ..., korvid, ... A first round warms the page cache and is
not counted. A variant is one of the programs (or the path of another korvid build) with variables
added to its environment: for trying a setting without rebuilding, or for showing what a variable of
the old stand changed.
"""

import json
import os
import shutil
import sys
import time

import benchlib

SETTLE = 2.0  # seconds after the load event before the memory is read


def run_once(bench, program, home, smaps, want_features):
    run = bench.start(program, home)
    try:
        timing = run.wait_load()
        tree = run.tree()
        # Processor time of the tree up to the load event: the work start-up costs, which a busy machine
        # stretches less than the wall-clock times.
        cpu = benchlib.by_process(tree, benchlib.cpu_ms)
        mapped, frame = bench.windows.first(run.started, set(tree)) if bench.windows else (None, None)
        time.sleep(SETTLE)
        tree = run.tree()
        pss = benchlib.by_process(tree, benchlib.pss_kib)
        once = benchlib.resident_once_kib(tree)
        if smaps:
            with open(os.path.join(smaps, "%s-%d.json" % (program.name, time.monotonic_ns())), "w") as f:
                json.dump({"%s %d" % (benchlib.process_name(pid), pid): benchlib.mappings_kib(pid) for pid in tree},
                          f, indent=1)
        data = timing["data"]
        sample = {"load_ms": data["load"] - run.started * 1000.0,
                  "fcp_ms": None if data["fcp"] is None else data["fcp"] - run.started * 1000.0,
                  "map_ms": None if mapped is None else mapped * 1000.0,
                  "frame_ms": None if frame is None else frame * 1000.0,
                  "cpu_ms": sum(cpu.values()), "cpu_by_process_ms": cpu,
                  "pss_mib": sum(pss.values()) / 1024.0, "processes": len(tree),
                  "once_mib": None if once is None else once / 1024.0,
                  "pss_by_process_mib": {k: v / 1024.0 for k, v in pss.items()},
                  "href": timing.get("href")}
        if want_features:
            sample["features"] = run.command(benchlib.FEATURES)
        return sample
    finally:
        run.end()


def main():
    parser = benchlib.command_line(__doc__)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--smaps", help="folder for each run's PSS by mapping and process")
    args = benchlib.parse(parser)
    if args.smaps:
        os.makedirs(args.smaps, exist_ok=True)
    programs = benchlib.programs_from(args)

    results = benchlib.results_for(programs, rounds=[], failures=[], features={})
    with benchlib.Bench(args.korvid, args.xwatch, keep=args.keep) as bench:
        for number in range(args.rounds + 1):
            counted = number > 0
            homes, runs = {}, {}
            for profile in ("fresh", "warm"):
                for program in programs:
                    if profile == "fresh":
                        homes[program.name] = bench.home(program.name)
                        program.prepare_home(bench.stand, homes[program.name])
                    # The page is asked what it can do once per program, in the warm-up round, whose
                    # figures count nowhere; the engine's minimum has no page to ask.
                    features = number == 0 and profile == "warm" and (
                        program.args is None or benchlib.START_URL in program.args)
                    sample = benchlib.measure(
                        results, "round", "%d %s %s" % (number, profile, program.name),
                        lambda: run_once(bench, program, homes[program.name], args.smaps, features))
                    if "features" in sample:
                        results["features"][program.name] = sample.pop("features")
                    runs.setdefault(program.name, {})[profile] = sample
                    print("round %d %-5s %-16s map %5s ms  frame %5s ms  load %5.0f ms  cpu %5.0f ms  pss %6.1f MiB%s" % (
                        number, profile, program.name,
                        "-" if sample["map_ms"] is None else "%.0f" % sample["map_ms"],
                        "-" if sample["frame_ms"] is None else "%.0f" % sample["frame_ms"],
                        sample["load_ms"], sample["cpu_ms"], sample["pss_mib"],
                        "" if counted else "  [warm-up, not counted]"), file=sys.stderr, flush=True)
            for program in programs:
                shutil.rmtree(homes[program.name], ignore_errors=True)
            if counted:
                results["rounds"].append(runs)
    benchlib.save(results, args.out)


if __name__ == "__main__":
    main()
