#!/usr/bin/python3
"""The default window icon as the shell makes it at start, read under Wine: icon 32512 at the system's
large-icon size (32 x 32 under Wine's default metrics), as RGBA rows top to bottom.

    window_icon_test.py <wine-run> <window_icon_probe.exe> --ico <icons/icon.ico>
        the client's icon: the pixels and transparency of the icon file's 32 x 32 image (PNG, alpha)
    window_icon_test.py <wine-run> <window_icon_probe.exe> --rgba <expected.rgba>
        an icon without alpha: transparency must come from its mask, pixels exactly as expected
"""
import subprocess
import sys
import tempfile
from pathlib import Path

wine_run, probe, mode, reference_path = sys.argv[1:5]
with tempfile.TemporaryDirectory() as work:
    dump = Path(work) / "icon.rgba"
    run = subprocess.run([wine_run, probe, str(dump)], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        sys.exit(f"FAIL: the probe exited with {run.returncode}: {run.stderr.strip()}")
    data = dump.read_bytes()
    head, _, pixels = data.partition(b"\n")
    width, height = map(int, head.split())
    if mode == "--ico":
        # The reference: the 32 x 32 image of the icon file, decoded to RGBA by ImageMagick.
        reference = subprocess.run(["convert", f"ico:{reference_path}[2]", "-depth", "8", "rgba:-"],
                                   capture_output=True, check=True).stdout
        tolerance = 2
    else:
        reference = Path(reference_path).read_bytes()
        tolerance = 0

failures = []
if (width, height) != (32, 32):
    failures.append(f"size {width}x{height}, expected 32x32 (the system's large-icon size)")
if len(pixels) != width * height * 4:
    failures.append(f"{len(pixels)} bytes of pixels, expected {width * height * 4}")
elif len(reference) == len(pixels):
    worst = max(abs(a - b) for a, b in zip(pixels, reference))
    transparent = sum(1 for i in range(3, len(pixels), 4) if pixels[i] == 0)
    expected_transparent = sum(1 for i in range(3, len(reference), 4) if reference[i] == 0)
    # Corner pixels lie outside the rounded square: transparent. The centre is opaque.
    corner = pixels[3]
    centre = pixels[(16 * 32 + 16) * 4 + 3]
    if worst > tolerance:
        failures.append(f"pixels differ from the reference by up to {worst}")
    if transparent != expected_transparent:
        failures.append(f"{transparent} transparent pixels, expected {expected_transparent}")
    if (corner, centre) != (0, 255):
        failures.append(f"corner alpha {corner} and centre alpha {centre}, expected 0 and 255")
else:
    failures.append(f"reference image has {len(reference)} bytes")
if failures:
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)
print(f"default window icon: {width}x{height} RGBA, equal to the reference, {transparent} transparent pixels")
