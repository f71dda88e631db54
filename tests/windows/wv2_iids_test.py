#!/usr/bin/python3
"""Checks every IID in the shell's WebView2 declarations against the interface table they were written
from: a slip in one hex digit would make QueryInterface fail on a user's machine.

    wv2_iids_test.py <wv2_abi.h> <webview2-abi.md>

Interfaces the table gives no IID for are named in NOT_IN_TABLE and reported as unconfirmed. Exits 77
(skipped) when the table is not at hand.
"""
import re
import sys
from pathlib import Path

header_path, table_path = Path(sys.argv[1]), Path(sys.argv[2])
if not table_path.exists():
    print(f"skipped: {table_path} not found")
    sys.exit(77)
# Interfaces the table does not list: declared from our own record of the public interface and
# reported as unconfirmed. As soon as the table gives one of them an IID, it is checked like the rest.
NOT_IN_TABLE = {"ICoreWebView2ProcessFailedEventHandler", "ICoreWebView2ProcessFailedEventArgs"}

header = header_path.read_text()
table = table_path.read_text()

declared = re.findall(
    r"struct (ICoreWebView2\w*) \{(?:(?!\nstruct ).)*?static constexpr GUID iid =\s*"
    r"\{\s*0x(\w+), 0x(\w+), 0x(\w+), \{([^}]*)\}\}", header, re.S)
if len(declared) < 30:
    sys.exit(f"FAIL: found only {len(declared)} IIDs in {header_path}")
failures = []
for name, d1, d2, d3, rest in declared:
    d4 = [byte.strip()[2:].zfill(2) for byte in rest.split(",")]
    iid = f"{d1.zfill(8)}-{d2.zfill(4)}-{d3.zfill(4)}-{''.join(d4[:2])}-{''.join(d4[2:])}".upper()
    # The table gives each interface's IID in the same row as its name.
    rows = [line for line in table.splitlines() if re.search(r"\b" + re.escape(name) + r"\b", line)]
    listed = {m.upper() for row in rows for m in re.findall(r"`([0-9A-Fa-f-]{36})`", row)
              if re.search(re.escape(name) + r"\b[^`]*`" + re.escape(m), row)}
    if not listed and name in NOT_IN_TABLE:
        print(f"unconfirmed: {name} {iid} (the table gives no IID for it)")
        continue
    if iid not in listed:
        failures.append(f"{name}: declared {iid}, table says {sorted(listed) or 'nothing'}")
if failures:
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)
print(f"every declared IID the table lists matches it ({len(declared)} declared)")
