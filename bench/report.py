#!/usr/bin/env python3
"""Turns the results of the benches into the Markdown tables of bench/README.md.

    bench/report.py SECTION [--startup R.json] [--profile R.json] [--idle R.json] [--soak R.json]
                    [--sizes SIZES.json]

SECTION is one of targets, startup, profile, idle, soak, sizes: the part of the README between the
markers of that name. Each cell of the start-up tables is the median of the rounds with the minimum and
maximum beside it. Ratios are taken round by round (korvid's run against the other program's run of the
same round and profile), then summarised the same way, so a slow moment of the machine weighs on both
sides of a ratio alike.
"""

import argparse
import json
import statistics

METRICS = [("map_ms", "window mapped, ms", "%.0f"), ("frame_ms", "first frame, ms", "%.0f"),
           ("load_ms", "load event, ms", "%.0f"), ("fcp_ms", "first contentful paint, ms", "%.0f"),
           ("cpu_ms", "CPU time to load, ms", "%.0f"), ("pss_mib", "whole-tree PSS, MiB", "%.1f"),
           ("once_mib", "tree alone, MiB", "%.1f")]
PROFILES = ["fresh", "warm"]
REFERENCES = ["chromium", "floor", "engine", "minimum"]


def label(results, name):
    for p in results["programs"]:
        if p["name"] == name:
            return p["label"]
    return name


def when(results, extra=""):
    before, after = results["before"], results["after"]
    failures = results.get("failures")
    return ("Measured %s to %s%s, %d CPUs, load average %.1f before and %.1f after (1 min)%s." % (
        before["time"], after["time"], extra, before["cpus"], before["load"][0], after["load"][0],
        "; %d run(s) failed and were run again (build/bench/*.json has why)" % len(failures) if failures else ""))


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


def median_ratio(results, name, other, profile, metric):
    values = ratios(results, name, other, profile, metric)
    return statistics.median(values) if values else None


def table(header, rows, right=None):
    right = right if right is not None else len(header) - 1
    lines = ["| " + " | ".join(header) + " |",
             "|" + "---|" * (len(header) - right) + "---:|" * right]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


# ---- start-up ----

def startup_tables(results):
    names = [p["name"] for p in results["programs"]]
    variants = [p for p in results["programs"] if p["name"] not in ["korvid"] + REFERENCES]
    out = [when(results, ", %d rounds" % len(results["rounds"]))]
    out.append("\nFrom exec to the window and to the login page's events, CPU time of the whole tree to the "
               "load event, whole-tree PSS once loaded (median, min-max):\n")
    rows = []
    for name in names:
        for profile in PROFILES:
            processes = column(results, name, profile, "processes")
            rows.append([label(results, name), profile] +
                        [summary(column(results, name, profile, m), fmt) for m, _, fmt in METRICS] +
                        ["%d" % statistics.median(processes) if processes else "-"])
    out.append(table(["program", "profile"] + [h for _, h, _ in METRICS] + ["processes"], rows, len(METRICS) + 1))

    out.append("\nkorvid against the others, pair by pair (below 1: korvid is faster or lighter):\n")
    rows = []
    for reference in [r for r in REFERENCES if r in names]:
        for profile in PROFILES:
            rows.append(["korvid / " + label(results, reference).split(" (")[0], profile] +
                        [summary(ratios(results, "korvid", reference, profile, m), "%.2f") for m, _, _ in METRICS])
    out.append(table(["ratio", "profile"] + [h for _, h, _ in METRICS], rows, len(METRICS)))

    if variants:
        out.append("\nVariants against korvid as built, pair by pair (below 1: the variant is faster or lighter), "
                   "and the variant's PSS against Chromium's:\n")
        rows = []
        for p in variants:
            for profile in PROFILES:
                rows.append([p["name"], profile] +
                            [summary(ratios(results, p["name"], "korvid", profile, m), "%.2f") for m, _, _ in METRICS] +
                            [summary(ratios(results, p["name"], "chromium", profile, "pss_mib"), "%.2f")
                             if "chromium" in names else "-"])
        out.append(table(["variant / korvid", "profile"] + [h for _, h, _ in METRICS] + ["PSS / Chromium"],
                         rows, len(METRICS) + 1))

    out.append("\nWhat each program is, and what the page can do in it (asked of the login page: WebGL "
               "draws; the engine composites 3D transforms, `(-webkit-transform-3d)`; media types it plays; "
               "a fixed loop of script, about ten times slower without a JIT):\n")
    rows = []
    for p in results["programs"]:
        f = results["features"].get(p["name"])
        env = ", ".join("`%s=%s`" % kv for kv in sorted(p["env"].items())) or "-"
        if f:
            cells = ["yes" if f["webgl"] else "**no**", "yes" if f["webgl2"] else "**no**",
                     "yes" if f["transform3d"] else "**no** (drawn flat)", ", ".join(f["media"]) or "none",
                     "yes" if f["wasm"] else "**no**", "%d" % f["loop_ms"]]
        else:
            cells = ["-"] * 6
        rows.append([p["label"], env] + cells)
    out.append(table(["program", "environment added", "WebGL", "WebGL 2", "3D transforms", "media",
                      "WebAssembly", "loop, ms"], rows, 1))

    out.append("\nCPU time to the load event and PSS once loaded, by process (median, fresh profile):\n")
    rows = []
    for name in names:
        by_cpu, by_pss = {}, {}
        for r in results["rounds"]:
            if name in r:
                for process, ms in r[name]["fresh"]["cpu_by_process_ms"].items():
                    by_cpu.setdefault(process, []).append(ms)
                for process, mib in r[name]["fresh"]["pss_by_process_mib"].items():
                    by_pss.setdefault(process, []).append(mib)
        for process in sorted(by_pss, key=lambda k: -statistics.median(by_pss[k])):
            pss = statistics.median(by_pss[process])
            cpu = statistics.median(by_cpu.get(process, [0]))
            if pss >= 1 or cpu >= 10:
                rows.append([label(results, name), process, "%.0f" % cpu, "%.1f" % pss])
    out.append(table(["program", "process", "CPU to load, ms", "PSS, MiB"], rows, 2))
    return "\n".join(out)


# ---- profile ----

def profile_tables(results):
    out = [when(results, ", %d runs of each program" % max(len(v) for v in results["runs"].values()))]
    out.append("\nCPU time from exec to the load event by process and library (perf, cpu-clock at 1 kHz, fresh "
               "profile, mean over the runs, ms). `ld-linux` is the dynamic loader relocating the "
               "libraries at start; `kernel` is mostly page faults and mapping:\n")
    rows = []
    for p in results["programs"]:
        runs = results["runs"].get(p["name"], [])
        if not runs:
            continue
        total = {}
        for counts in runs:
            for key, ms in counts.items():
                total[key] = total.get(key, 0) + ms / len(runs)
        processes = {}
        for key, ms in total.items():
            process, lib = key.split("\t")
            processes.setdefault(process, {})[lib] = ms
        rows.append([p["label"], "**all**", "**%.0f**" % sum(total.values()), ""])
        for process, libs in sorted(processes.items(), key=lambda kv: -sum(kv[1].values())):
            spent = sum(libs.values())
            if spent < 10:
                continue
            top = sorted(libs.items(), key=lambda kv: -kv[1])
            rows.append(["", process, "%.0f" % spent,
                         ", ".join("%s %.0f" % (lib, ms) for lib, ms in top if ms >= max(5, spent * 0.04))])
    out.append(table(["program", "process", "ms", "largest libraries, ms"], rows, 1))
    return "\n".join(out)


# ---- idle ----

def idle_tables(results):
    seconds = max(r["seconds"] for r in results["runs"].values())
    out = [when(results, ", %.0f s idle per program" % seconds)]
    out.append("\nThe login page loaded, nothing happening (the test channel of the stand-in page stopped): "
               "CPU time of the whole tree from /proc, and how often the program's own process goes to "
               "sleep (voluntary context switches, each the end of one wake-up), per thread:\n")
    rows = []
    for p in results["programs"]:
        r = results["runs"].get(p["name"])
        if not r:
            continue
        busy = {k: v for k, v in sorted(r["cpu_by_process_ms"].items(), key=lambda kv: -kv[1]) if v > 0}
        wakeups = sorted(r["wakeups_per_minute"].items(), key=lambda kv: -kv[1]["voluntary"])
        total = sum(w["voluntary"] for _, w in wakeups)
        rows.append([p["label"], "%.0f" % r["cpu_ms"], "%.2f %%" % r["core_percent"],
                     ", ".join("%s %.0f" % kv for kv in busy.items()) or "-", "%.0f" % total,
                     ", ".join("%s %.0f" % (name, w["voluntary"]) for name, w in wakeups if w["voluntary"] >= 0.5)
                     or "-"])
    out.append(table(["program", "CPU, ms", "of one core", "by process, ms", "own wake-ups / min",
                      "by thread / min"], rows, 4))
    whys = [(p, results["runs"][p["name"]].get("why_per_minute")) for p in results["programs"]
            if p["name"] in results["runs"] and results["runs"][p["name"]].get("why_per_minute")]
    if whys:
        out.append("\nWhy the program's own process wakes (`strace -f` on it, each return from a wait put down "
                   "to what ended it; per minute):\n")
        rows = []
        for p, why in whys:
            for thread, causes in sorted(why.items(), key=lambda kv: -sum(kv[1].values())):
                rows.append([p["label"], thread, "%.0f" % sum(causes.values()),
                             ", ".join("%s %.0f" % kv for kv in sorted(causes.items(), key=lambda kv: -kv[1]))])
        out.append(table(["program", "thread", "wake-ups / min", "ended by"], rows, 1))
    return "\n".join(out)


# ---- soak ----

def soak_tables(results):
    first_run = next(iter(results["runs"].values()))
    out = [when(results, ", %d page changes with %d in-page updates each, then idle" % (
        first_run["pages"], first_run["updates"]))]
    out.append("\nWhole-tree PSS, the tree alone (its resident pages counted once: its PSS with nothing else on "
               "the machine sharing them) and the program's own threads, file descriptors and live GObjects "
               "(made through `g_object_new` and not yet disposed, counted by bench/gobjects), from the first "
               "application page to the end:\n")

    def growth(value, first):
        return "-" if value is None or not first else "%+.1f %%" % ((value / first - 1) * 100)

    rows = []
    for p in results["programs"]:
        r = results["runs"].get(p["name"])
        if not r:
            continue
        samples = r["samples"]
        first = samples[1]
        for s in samples:
            if s["label"].startswith("page ") and s["label"] not in ("page 100", "page 500"):
                continue
            rows.append([p["label"] if s is samples[0] else "", s["label"], "%.1f" % s["pss_mib"],
                         growth(s["pss_mib"], first["pss_mib"]),
                         "-" if s.get("once_mib") is None else "%.1f" % s["once_mib"],
                         growth(s.get("once_mib"), first.get("once_mib")), s["threads"],
                         "-" if s["fds"] is None else s["fds"], "-" if s["gobjects"] is None else s["gobjects"]])
        peak = max(samples[1:], key=lambda s: s["pss_mib"])
        rows.append(["", "highest PSS (%s)" % peak["label"], "%.1f" % peak["pss_mib"],
                     growth(peak["pss_mib"], first["pss_mib"]), "", "", "", "", ""])
        rows.append(["", "%d pages took" % r["pages"], "%.0f s" % r["seconds"], "", "", "", "", "", ""])
    out.append(table(["program", "moment", "whole-tree PSS, MiB", "growth", "tree alone, MiB", "growth",
                      "threads", "file descriptors", "GObjects"], rows, 7))
    rows = []
    for p in results["programs"]:
        r = results["runs"].get(p["name"])
        if not r or not r["samples"][1].get("gobject_types"):
            continue
        first, last = r["samples"][1]["gobject_types"], r["samples"][-1]["gobject_types"]
        change = {name: last.get(name, 0) - first.get(name, 0) for name in set(first) | set(last)}
        moved = sorted(((n, d) for n, d in change.items() if d), key=lambda kv: -abs(kv[1]))
        rows.append([p["label"], ", ".join("%s %+d" % kv for kv in moved[:8]) or "none"])
    if rows:
        out.append("\nGObject types whose number changed from the first application page to the end:\n")
        out.append(table(["program", "type: change"], rows, 0))
    return "\n".join(out)


# ---- targets ----

def targets_table(startup, profile, idle, soak):
    rows = []

    def verdict(value, limit, fmt="%.2f"):
        if value is None:
            return "-", "not measured"
        return fmt % value, "met" if value <= limit else "**missed**"

    if startup:
        for profile_name in PROFILES:
            v, ok = verdict(median_ratio(startup, "korvid", "chromium", profile_name, "load_ms"), 0.70)
            rows.append(["start-up: load event / Chromium, %s" % profile_name, "<= 0.70", v, ok])
        for profile_name in PROFILES:
            v, ok = verdict(median_ratio(startup, "korvid", "chromium", profile_name, "map_ms"), 0.5)
            rows.append(["start-up: window mapped / Chromium, %s" % profile_name, "<= 0.50", v, ok])
        for profile_name in PROFILES:
            a = statistics.median(column(startup, "korvid", profile_name, "load_ms") or [0]) if "korvid" in startup["rounds"][0] else None
            b = column(startup, "minimum", profile_name, "load_ms")
            if a is not None and b:
                r = median_ratio(startup, "korvid", "minimum", profile_name, "load_ms")
                rows.append(["start-up: load event / engine minimum, %s" % profile_name, "(reported)",
                             "%.2f (%+.0f ms)" % (r, a - statistics.median(b)), "-"])
        for profile_name in PROFILES:
            v, ok = verdict(median_ratio(startup, "korvid", "floor", profile_name, "cpu_ms"), 1.0)
            rows.append(["CPU time to load / naive floor, %s" % profile_name, "<= 1.00", v, ok])
        for profile_name in PROFILES:
            v, ok = verdict(median_ratio(startup, "korvid", "chromium", profile_name, "pss_mib"), 0.60)
            rows.append(["whole-tree PSS / Chromium, %s" % profile_name, "<= 0.60", v, ok])
    if idle and "korvid" in idle["runs"]:
        r = idle["runs"]["korvid"]
        v, ok = verdict(r["core_percent"], 0.5, "%.2f %%")
        rows.append(["idle: whole-tree CPU over %.0f s, of one core" % r["seconds"], "<= 0.5 %", v, ok])
    if soak and "korvid" in soak["runs"]:
        samples = soak["runs"]["korvid"]["samples"]
        first, last = samples[1], samples[-1]
        v, ok = verdict((last["pss_mib"] / first["pss_mib"] - 1) * 100, 10, "%+.1f %%")
        rows.append(["long day: whole-tree PSS growth, first application page to the end", "<= +10 %", v, ok])
        if first.get("once_mib") and last.get("once_mib"):
            v, ok = verdict((last["once_mib"] / first["once_mib"] - 1) * 100, 10, "%+.1f %%")
            rows.append(["long day: the same, of the tree alone", "<= +10 %", v, ok])
        full = next((s for s in samples if s["label"] == "page 100"), None)
        for key, name in (("threads", "threads"), ("fds", "file descriptors"), ("gobjects", "GObjects")):
            if first.get(key) is None or last.get(key) is None:
                rows.append(["long day: our process's %s" % name, "no growth", "-", "not measured"])
                continue
            rows.append(["long day: our process's %s, first application page to the end" % name, "no growth",
                         "%d -> %d" % (first[key], last[key]), "met" if last[key] <= first[key] else "**missed**"])
            if key == "gobjects" and full and full.get(key) is not None:
                # The engine keeps one object per entry of the session history, up to 100 entries.
                rows.append(["long day: our process's GObjects, page 100 (session history full) to the end",
                             "no growth", "%d -> %d" % (full[key], last[key]),
                             "met" if last[key] <= full[key] else "**missed**"])
    return table(["target", "limit", "measured (median ratio)", ""], rows, 2)


# ---- sizes ----

def sizes_table(sizes):
    rows = [[name, "{:,}".format(size) if isinstance(size, int) else size] for name, size in sizes.items()]
    return table(["file", "bytes"], rows, 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("section", choices=["targets", "startup", "profile", "idle", "soak", "sizes"])
    for name in ("startup", "profile", "idle", "soak", "sizes"):
        parser.add_argument("--" + name)
    args = parser.parse_args()
    loaded = {}
    for name in ("startup", "profile", "idle", "soak", "sizes"):
        path = getattr(args, name)
        if path:
            with open(path) as f:
                loaded[name] = json.load(f)
    if args.section == "targets":
        print(targets_table(loaded.get("startup"), loaded.get("profile"), loaded.get("idle"), loaded.get("soak")))
    elif args.section == "sizes":
        print(sizes_table(loaded["sizes"]))
    else:
        print({"startup": startup_tables, "profile": profile_tables, "idle": idle_tables,
               "soak": soak_tables}[args.section](loaded[args.section]))


if __name__ == "__main__":
    main()
