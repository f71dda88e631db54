#!/usr/bin/env python3
"""What a program does while nothing happens: the login page loaded, no input, no page activity.

    bench/idle.py --out RESULTS.json [--seconds 60] [--why-seconds 30] [--only NAMES] [--variant ...]

Runs inside tests/support/sandbox.py, on the stand of bench/benchlib.py. For each program: start it in
a fresh home, wait for the login page's load event, stop the stand-in page's test channel (the requests
that only the tests need; a real login page waiting for its user makes none), let it settle, then over
--seconds read from /proc the CPU time of the whole process tree and, for each thread of the program's
own process, how often it went to sleep (voluntary context switches: each is one wake-up that ended).

Then, for the GTK programs (korvid and the floor), why the process wakes: `strace -f` on the program's
own process for --why-seconds, and every return from a wait (poll, futex, ...) is put down to what
ended it: a timer running out, another of the process's threads waking it (GLib's wake-up eventfd), or
a message on a socket, named by the process at its other end (the X server, the session bus, the
accessibility bus, the engine's web or network process).
"""

import os
import re
import shutil
import subprocess
import sys
import time

import benchlib

SETTLE = 5.0
WAITS = {"poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait", "futex", "nanosleep",
         "clock_nanosleep", "read", "recvmsg", "wait4"}
LINE = re.compile(r"^(\d+)\s+[\d:.]+\s+(?:<\.\.\. (\w+) resumed>|(\w+)\()(.*)$")


def snapshot(root):
    tree = benchlib.process_tree(root)
    return {"at": time.monotonic(),
            "cpu": {pid: (benchlib.process_name(pid), benchlib.cpu_ms(pid)) for pid in tree},
            "threads": benchlib.threads(root)}


def socket_peers():
    """{socket inode: its peer's inode} for the machine's Unix sockets (this network namespace's)."""
    peers = {}
    out = subprocess.run(["ss", "-x", "-a", "-n"], capture_output=True, text=True).stdout
    for line in out.splitlines()[1:]:
        fields = line.split()
        # Netid State Recv-Q Send-Q Local-Address Port Peer-Address Port
        if len(fields) >= 8 and fields[5].isdigit() and fields[7].isdigit():
            peers[int(fields[5])] = int(fields[7])
    return peers


def socket_owners():
    """{socket inode: (pid, name)} over every process this namespace can see."""
    owners = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            fds = os.listdir("/proc/%s/fd" % name)
        except OSError:
            continue
        for fd in fds:
            try:
                target = os.readlink("/proc/%s/fd/%s" % (name, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                owners.setdefault(int(target[8:-1]), (int(name), benchlib.process_name(int(name))))
    return owners


def describe_peer(pid, name):
    """What is at the other end of a socket, as a reader of the table knows it."""
    if name.startswith("Xvfb") or name == "Xorg":
        return "X server"
    if name.startswith("WebKitWebProces"):
        return "web process"
    if name.startswith("WebKitNetworkPr"):
        return "network process"
    if name.startswith("xdg-dbus-proxy"):
        return "the engine's D-Bus proxy"
    if name.startswith("dbus-daemon"):
        parent = benchlib.read("/proc/%d/stat" % pid) or ""
        ppid = int(parent[parent.rindex(")") + 2:].split()[1]) if parent else 0
        return "accessibility bus" if benchlib.process_name(ppid).startswith("at-spi-bus-laun") else "session bus"
    if name.startswith("at-spi"):
        return "accessibility service"
    return name


def fd_causes(root):
    """{fd: what a message on it means} for the program's own process."""
    peers, owners = socket_peers(), socket_owners()
    causes = {}
    for fd in os.listdir("/proc/%d/fd" % root):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (root, fd))
        except OSError:
            continue
        if target == "anon_inode:[eventfd]":
            causes[int(fd)] = "another thread of the process"
        elif target == "anon_inode:[timerfd]":
            causes[int(fd)] = "timer"
        elif target.startswith("socket:["):
            peer = peers.get(int(target[8:-1]))
            owner = owners.get(peer) if peer else None
            causes[int(fd)] = "socket: " + (describe_peer(*owner) if owner and owner[0] != root else "other")
        elif target.startswith("pipe:"):
            causes[int(fd)] = "pipe"
        else:
            causes[int(fd)] = target
    return causes


def why(root, seconds, folder):
    """Wake-ups of each thread of the process over `seconds`, by what ended the wait."""
    causes = fd_causes(root)
    names = {tid: name for tid, (name, _, _) in benchlib.threads(root).items()}
    log = os.path.join(folder, "strace-%d.txt" % root)
    tracer = subprocess.Popen(["strace", "-f", "-tt", "-qq", "-o", log, "-p", str(root)],
                              stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.terminate()
    tracer.wait()
    counts, pending = {}, {}
    with open(log, errors="replace") as f:
        for line in f:
            match = LINE.match(line.rstrip("\n"))
            if not match:
                continue
            tid, resumed, started, rest = int(match.group(1)), match.group(2), match.group(3), match.group(4)
            if rest.endswith("<unfinished ...>"):
                pending[tid] = (started, rest)  # the call's arguments; its result comes on a later line
                continue
            if resumed:
                call, arguments = pending.pop(tid, (resumed, ""))
                rest = arguments + rest
            else:
                call = started
            if call not in WAITS:
                continue
            result = rest[rest.rfind(" = ") + 3:] if " = " in rest else ""
            if call in ("poll", "ppoll", "select", "pselect6"):
                if result.startswith("0"):
                    cause = "timer"
                else:
                    fds = [int(fd) for fd in re.findall(r"fd=(\d+), revents", result)]
                    cause = " + ".join(sorted({causes.get(fd, "fd %d" % fd) for fd in fds})) or "signal"
            elif call == "futex":
                if "FUTEX_WAIT" not in rest:
                    continue
                cause = "timer" if "ETIMEDOUT" in result else "another thread of the process"
            elif call in ("nanosleep", "clock_nanosleep"):
                cause = "timer"
            elif call in ("epoll_wait", "epoll_pwait"):
                cause = "timer" if result.startswith("0") else "epoll"
            else:
                continue  # reads and waits that returned at once woke nothing
            thread = names.get(tid, "thread %d" % tid)
            counts.setdefault(thread, {}).setdefault(cause, 0)
            counts[thread][cause] += 1
    scale = 60.0 / seconds
    return {thread: {cause: n * scale for cause, n in by.items()} for thread, by in counts.items()}


def idle_run(bench, program, seconds, why_seconds, folder):
    home = bench.home(program.name)
    program.prepare_home(bench.stand, home)
    run = bench.start(program, home)
    try:
        run.wait_load()
        run.command(benchlib.QUIET)
        time.sleep(SETTLE)
        before = snapshot(run.root_pid)
        time.sleep(seconds)
        after = snapshot(run.root_pid)
        span = after["at"] - before["at"]
        by_process = {}
        for pid, (name, cpu) in after["cpu"].items():
            start = before["cpu"].get(pid, (name, 0.0))[1]
            by_process[name] = by_process.get(name, 0.0) + cpu - start
        wakeups = {}
        for tid, (name, voluntary, involuntary) in after["threads"].items():
            _, v0, i0 = before["threads"].get(tid, (name, 0, 0))
            entry = wakeups.setdefault(name, {"threads": 0, "voluntary": 0, "involuntary": 0})
            entry["threads"] += 1
            entry["voluntary"] += (voluntary - v0) * 60.0 / span
            entry["involuntary"] += (involuntary - i0) * 60.0 / span
        result = {"seconds": span, "cpu_ms": sum(by_process.values()), "cpu_by_process_ms": by_process,
                  "core_percent": sum(by_process.values()) / (span * 1000.0) * 100.0,
                  "wakeups_per_minute": wakeups,
                  "threads_gone": len(set(before["threads"]) - set(after["threads"])),
                  "threads_new": len(set(after["threads"]) - set(before["threads"]))}
        if why_seconds and program.kind in ("korvid", "floor") and shutil.which("strace"):
            result["why_per_minute"] = why(run.root_pid, why_seconds, folder)
        return result
    finally:
        run.end()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = benchlib.command_line(__doc__)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--why-seconds", type=float, default=30.0)
    args = benchlib.parse(parser)
    programs = [p for p in benchlib.programs_from(args) if p.args is None or benchlib.START_URL in p.args]

    results = benchlib.results_for(programs, runs={})
    with benchlib.Bench(args.korvid, keep=args.keep) as bench:
        for program in programs:
            result = benchlib.measure(results, "idle", program.name, lambda: idle_run(
                bench, program, args.seconds, args.why_seconds, bench.log_dir))
            results["runs"][program.name] = result
            print("idle %-16s cpu %6.0f ms over %.0f s (%.2f %% of a core)" % (
                program.name, result["cpu_ms"], result["seconds"], result["core_percent"]), file=sys.stderr, flush=True)
    benchlib.save(results, args.out)


if __name__ == "__main__":
    main()
