#!/usr/bin/env python3
"""Runs one fault case against the real client, or lists them.

    run.py --list                              every case of this folder, one per line
    sandbox.py -- run.py KORVID_BINARY CASE    one case, inside the network sandbox

The cases break the client on purpose (bad input, a full or read-only disk, a kill at a random moment)
on the end-to-end stand (tests/support/harness.py) and check what a user would see afterwards. They
use the end-to-end tests' helpers; only the cases of this folder are listed and run here.
"""

import glob
import importlib
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import cases  # noqa: E402
import e2e  # noqa: E402

MODULES = []
for path in sorted(glob.glob(os.path.join(HERE, "*_faults.py"))):
    MODULES.append(os.path.splitext(os.path.basename(path))[0])
    importlib.import_module(MODULES[-1])
OURS = {name: f for name, f in cases.CASES.items() if f.__module__ in MODULES}


def main():
    if sys.argv[1:] == ["--list"]:
        for name in OURS:
            print(name)
        return
    if len(sys.argv) != 3 or sys.argv[2] not in OURS:
        sys.exit("usage: run.py --list | run.py KORVID_BINARY CASE\ncases: " + " ".join(OURS))
    e2e.BINARY = os.path.abspath(sys.argv[1])
    started = time.monotonic()
    OURS[sys.argv[2]]()
    print("%s passed in %.1f s" % (sys.argv[2], time.monotonic() - started))


if __name__ == "__main__":
    main()
