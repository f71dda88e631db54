#!/usr/bin/env python3
"""Turns the results of bench/startup.py into the Markdown tables of bench/README.md.

    bench/report.py RESULTS.json [--sizes SIZES.json]

Each cell is the median of the rounds with the minimum and maximum beside it. Ratios are taken round by
round (korvid's run against the other program's run of the same round and profile), then summarised
the same way, so a slow moment of the machine weighs on both sides of a ratio alike.
"""

import argparse
import json
import statistics

METRICS = [("load_ms", "load event, ms", "%.0f"), ("fcp_ms", "first contentful paint, ms", "%.0f"),
           ("cpu_ms", "CPU time to load, ms", "%.0f"), ("pss_mib", "whole-tree PSS, MiB", "%.1f")]
PROFILES = ["fresh", "warm"]
LABELS = {"korvid": "korvid", "floor": "naive floor (WebKitGTK defaults)", "chromium": "Chromium --app"}


def summary(values, fmt):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(values), min(values), max(values))


def column(results, name, profile, metric):
    return [r[name][profile].get(metric) for r in results["rounds"] if name in r]


def ratios(results, name, other, profile, metric):
    out = []
    for r in results["rounds"]:
        if name in r and other in r:
            a, b = r[name][profile].get(metric), r[other][profile].get(metric)
            if a is not None and b:
                out.append(a / b)
    return out


def table(results):
    names = [p["name"] for p in results["programs"]]
    lines = ["| program | profile | " + " | ".join(label for _, label, _ in METRICS) + " | processes |",
             "|---|---|" + "---:|" * (len(METRICS) + 1)]
    for name in names:
        for profile in PROFILES:
            cells = [summary(column(results, name, profile, metric), fmt) for metric, _, fmt in METRICS]
            processes = column(results, name, profile, "processes")
            lines.append("| %s | %s | %s | %d |" % (LABELS.get(name, name), profile, " | ".join(cells),
                                                   statistics.median(processes) if processes else 0))
    return "\n".join(lines)


def ratio_table(results, targets=None):
    names = [p["name"] for p in results["programs"]]
    references = [n for n in ("floor", "chromium") if n in names]
    subjects = [n for n in names if n not in references]
    lines = ["| ratio, pair by pair | profile | " + " | ".join(label for _, label, _ in METRICS) + " |",
             "|---|---|" + "---:|" * len(METRICS)]
    for subject in subjects:
        for reference in references:
            for profile in PROFILES:
                cells = [summary(ratios(results, subject, reference, profile, metric), "%.2f")
                         for metric, _, _ in METRICS]
                lines.append("| %s / %s | %s | %s |" % (subject, LABELS.get(reference, reference).split(" (")[0],
                                                        profile, " | ".join(cells)))
    return "\n".join(lines)


def memory_split(results):
    lines = ["| program | process | PSS, MiB (median, fresh) |", "|---|---|---:|"]
    for p in results["programs"]:
        name = p["name"]
        by = {}
        for r in results["rounds"]:
            if name in r:
                for process, mib in r[name]["fresh"]["pss_by_process_mib"].items():
                    by.setdefault(process, []).append(mib)
        for process, values in sorted(by.items(), key=lambda kv: -statistics.median(kv[1])):
            lines.append("| %s | %s | %.1f |" % (LABELS.get(name, name), process, statistics.median(values)))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results")
    parser.add_argument("--sizes")
    args = parser.parse_args()
    with open(args.results) as f:
        results = json.load(f)
    print("Measured %s to %s, %d rounds, %d CPUs, load average %.1f before and %.1f after (1 min)%s.\n" % (
        results["started"], results["finished"], len(results["rounds"]), results["cpus"],
        results["load_before"][0], results["load_after"][0],
        "; %d run(s) did not load and were run again" % len(results["failures"]) if results["failures"] else ""))
    print("Start-up, from exec to the login page's events, and memory once loaded (median, min-max):\n")
    print(table(results))
    print("\nRatios (below 1: korvid is faster or lighter):\n")
    print(ratio_table(results))
    print("\nWhere the memory is, by process:\n")
    print(memory_split(results))
    if args.sizes:
        with open(args.sizes) as f:
            sizes = json.load(f)
        print("\nSizes (stripped):\n")
        print("| file | bytes |")
        print("|---|---:|")
        for name, size in sizes.items():
            print("| %s | %s |" % (name, "{:,}".format(size) if isinstance(size, int) else size))


if __name__ == "__main__":
    main()
