#!/usr/bin/env python3
"""The stand's own rules: only listed messages of the engine's helper processes are set aside from the
client's standard error (the client's own lines, warnings included, always stay), and the order of the
hand-offs survives process ids wrapping around.

    stand_test.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402

CLIENT = 4242
LISTED = [(r"^WARNING \*\*: .*: listed helper message$", "for this test")]


class StandardError(unittest.TestCase):
    def split(self, text):
        return harness.split_stderr(text, CLIENT, LISTED)

    def test_cases(self):
        helper = "\n** (process:2): WARNING **: 10:00:00.000: listed helper message\n"
        rows = [
            # (standard error, the client's own part)
            ("", ""),
            ("Failed to open external URL: x\n", "Failed to open external URL: x\n"),
            (helper, ""),
            ("Failed to open external URL: x\n" + helper, "Failed to open external URL: x\n"),
            ("\n** (WebKitWebProcess:7): WARNING **: 10:00:00.000: listed helper message\n", ""),
            # The client's own GLib warning, even with a listed text, is the client's.
            ("\n(app.korvid.desktop:4242): WARNING **: 10:00:00.000: listed helper message\n",
             "\n(app.korvid.desktop:4242): WARNING **: 10:00:00.000: listed helper message\n"),
            # A helper's message that is not listed is kept, and fails the exact comparison.
            ("\n** (process:2): WARNING **: 10:00:00.000: something else\n",
             "\n** (process:2): WARNING **: 10:00:00.000: something else\n"),
        ]
        for text, own in rows:
            with self.subTest(text=text):
                self.assertEqual(self.split(text)[0], own)

    def test_sanitizer_lines(self):
        helper = "==2==LeakSanitizer has encountered a fatal error.\n"
        client = "==4242==LeakSanitizer has encountered a fatal error.\n"
        report = "==4242==ERROR: LeakSanitizer: detected memory leaks\n"
        self.assertEqual(harness.split_stderr(helper, CLIENT)[0], "")
        self.assertEqual(harness.split_stderr(client, CLIENT)[0], client)
        self.assertEqual(harness.split_stderr(report + helper, CLIENT)[0], report)
        self.assertEqual(harness.split_stderr("==2==ERROR: AddressSanitizer: heap-use-after-free\n", CLIENT)[0],
                         "==2==ERROR: AddressSanitizer: heap-use-after-free\n")


class HandOffOrder(unittest.TestCase):
    """Hand-offs are ordered by the fake handlers' process ids, which wrap around at pid_max."""

    def test_order(self):
        with open("/proc/sys/kernel/pid_max") as f:
            top = int(f.read()) - 1
        rows = [
            ([7, 5, 6], [5, 6, 7]),
            ([3, top - 8, 10, top - 3], [top - 8, top - 3, 3, 10]),
            ([200, top - 60, 100, top - 50], [top - 60, top - 50, 100, 200]),
            ([42], [42]),
        ]
        for pids, ordered in rows:
            with self.subTest(pids=pids):
                self.assertEqual(sorted(pids, key=harness.spawn_order(pids)), ordered)


if __name__ == "__main__":
    unittest.main()
