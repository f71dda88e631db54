#!/usr/bin/env python3
"""How soon a window is mapped: a bare GTK window, the same linked with WebKitGTK, korvid and Chromium
--app, in turn, each in a fresh home, from exec to the X server's MapNotify of its window (bench/xwatch).

    bench/window/map.py --bare BARE --linked LINKED [--rounds 7] [--korvid ...] [--xwatch ...]

Runs inside tests/support/sandbox.py, on the stand of bench/benchlib.py; prints a table. A first round
warms the page cache and is not counted.
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import benchlib  # noqa: E402


def time_to_map(bench, program):
    home = bench.home(program.name)
    program.prepare_home(bench.stand, home)
    run = bench.start(program, home)
    try:
        deadline = time.monotonic() + benchlib.TIMEOUT
        while time.monotonic() < deadline:
            mapped, _ = bench.windows.first(run.started, set(run.tree()))
            if mapped is not None:
                return mapped * 1000
            time.sleep(0.02)
        raise RuntimeError("%s mapped no window" % program.name)
    finally:
        run.end()


def main():
    parser = benchlib.command_line(__doc__, out=False)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--linked", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    args = benchlib.parse(parser)
    programs = [benchlib.Program("bare", "floor", os.path.abspath(args.bare), args=[],
                                 label="a bare GTK window"),
                benchlib.Program("linked", "floor", os.path.abspath(args.linked), args=[],
                                 label="the same, WebKitGTK linked"),
                *benchlib.select(benchlib.standard_programs(args.korvid, args.floor, args.chromium),
                                 "korvid,chromium")]
    times = {p.name: [] for p in programs}
    before = benchlib.machine()
    with benchlib.Bench(args.korvid, args.xwatch) as bench:
        for number in range(args.rounds + 1):
            for program in programs:
                ms = time_to_map(bench, program)
                if number:
                    times[program.name].append(ms)
    after = benchlib.machine()
    chromium = statistics.median(times["chromium"])
    print("Measured %s to %s, %d rounds, load average %.1f before and %.1f after (1 min).\n" % (
        before["time"], after["time"], args.rounds, before["load"][0], after["load"][0]))
    print("| program | window mapped, ms (median, min-max) | / Chromium |\n|---|---:|---:|")
    for p in programs:
        t = times[p.name]
        print("| %s | %.0f (%.0f-%.0f) | %.2f |" % (p.label, statistics.median(t), min(t), max(t),
                                                    statistics.median(t) / chromium))


if __name__ == "__main__":
    main()
