#!/usr/bin/env python3
"""Builds korvid once per tuning patch in bench/tuning/, for bench/run to measure beside korvid as built.

    bench/tuning/build.py OUT [PATCH...]      (default: every bench/tuning/*.patch)

A tuning is tried as a patch before it goes into the shell: the exact change, measured as a variant.
This keeps one copy of the sources in OUT/source and one build of it in OUT/build; for each patch it
brings the copy back to the checkout's state (only files that differ are written, so the build stays
incremental), applies the patch, builds the client and its web-process module, and puts both in
OUT/NAME/ the way korvid finds its module (web-process/ beside it). It prints NAME=PATH for each build,
the form of a BENCH_VARIANTS entry. A patch that no longer applies is reported and skipped.
"""

import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def sync_sources(source):
    """Makes OUT/source hold the checkout's files (committed or not), writing only those that differ."""
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-co", "--exclude-standard", "-z"],
                            capture_output=True, check=True).stdout.decode().split("\0")
    for relative in filter(None, listed):
        origin = os.path.join(ROOT, relative)
        if not os.path.isfile(origin) or relative.startswith("build/"):
            continue
        target = os.path.join(source, relative)
        with open(origin, "rb") as f:
            content = f.read()
        try:
            with open(target, "rb") as f:
                if f.read() == content:
                    continue
        except OSError:
            os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(content)  # a new modification time: the build sees the change
        shutil.copymode(origin, target)


def host_definitions():
    """The service hosts of the linux build the benches run beside, so every variant opens the same page."""
    definitions = []
    try:
        with open(os.path.join(ROOT, "build", "linux", "CMakeCache.txt")) as cache:
            for line in cache:
                name, _, value = line.strip().partition("=")
                if name.split(":")[0] in ("KORVID_PRODUCTION_HOST", "KORVID_DEVELOPMENT_HOST"):
                    definitions.append("-D%s=%s" % (name.split(":")[0], value))
    except FileNotFoundError:
        pass
    return definitions


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    patches = sys.argv[2:] or sorted(
        os.path.join(ROOT, "bench", "tuning", name) for name in os.listdir(os.path.join(ROOT, "bench", "tuning"))
        if name.endswith(".patch"))
    source, build = os.path.join(out, "source"), os.path.join(out, "build")
    os.makedirs(source, exist_ok=True)
    configured = False
    for patch in patches:
        name = os.path.basename(patch)[:-len(".patch")]
        sync_sources(source)
        applied = subprocess.run(["patch", "-p1", "--forward", "--batch", "--quiet", "-d", source, "-i",
                                  os.path.abspath(patch)], capture_output=True, text=True)
        if applied.returncode != 0:
            print("bench/tuning: %s does not apply to this checkout, skipped: %s" % (
                name, (applied.stdout + applied.stderr).strip().splitlines()[:3]), file=sys.stderr)
            continue
        if not configured:
            subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                            *host_definitions()], check=True, stdout=subprocess.DEVNULL)
            configured = True
        subprocess.run(["cmake", "--build", build, "-j2", "--target", "korvid", "korvid_top_level_guard"],
                       check=True, stdout=subprocess.DEVNULL)
        folder = os.path.join(out, name)
        os.makedirs(os.path.join(folder, "web-process"), exist_ok=True)
        shutil.copy2(os.path.join(build, "src", "korvid"), os.path.join(folder, "korvid"))
        shutil.copy2(os.path.join(build, "src", "web-process", "libkorvid-top-level-guard.so"),
                     os.path.join(folder, "web-process", "libkorvid-top-level-guard.so"))
        print("%s=%s" % (name, os.path.join(folder, "korvid")))
    # Leave the copy as the checkout is, so the next run starts from it.
    sync_sources(source)


if __name__ == "__main__":
    main()
