#!/usr/bin/env python3
"""Runs one end-to-end case of the real client, or lists them.

    run.py --list                              every case, one per line: its name, then "sanitized" and
                                               "wayland" where it runs in those lanes too
    sandbox.py -- run.py KORVID_BINARY CASE    one case, inside the network sandbox

Every other module of this folder holds cases (cases.case); all of them are imported here, so the list
is always the whole set.
"""

import glob
import importlib
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import cases  # noqa: E402
import e2e  # noqa: E402

for path in sorted(glob.glob(os.path.join(HERE, "*.py"))):
    name = os.path.splitext(os.path.basename(path))[0]
    if name not in ("run", "cases", "stand_test"):
        importlib.import_module(name)


def main():
    if sys.argv[1:] == ["--list"]:
        for name in cases.CASES:
            print(name + (" sanitized" if name in cases.SANITIZED else "") +
                  (" wayland" if name in cases.WAYLAND else ""))
        return
    if len(sys.argv) != 3 or sys.argv[2] not in cases.CASES:
        sys.exit("usage: run.py --list | run.py KORVID_BINARY CASE\ncases: " + " ".join(cases.CASES))
    e2e.BINARY = os.path.abspath(sys.argv[1])
    started = time.monotonic()
    try:
        cases.CASES[sys.argv[2]]()
    except cases.ExpectedFailure as reason:
        print("%s EXPECTED FAILURE in %.1f s: %s" % (sys.argv[2], time.monotonic() - started, reason))
        return
    print("%s passed in %.1f s" % (sys.argv[2], time.monotonic() - started))


if __name__ == "__main__":
    main()
