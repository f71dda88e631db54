#!/usr/bin/python3
"""Writes an icon whose one 32 x 32 image is a 32-bit bitmap with no alpha at all (every alpha byte 0)
and an AND mask that marks the top-left 8 x 8 corner transparent, plus the RGBA a reader must make of
it: the colours, opaque except where the mask is set.

    make_mask_icon.py <out.ico> <out.rgba>
"""
import struct
import sys

size = 32
ico_path, rgba_path = sys.argv[1:3]


def colour(x, y):
    return (200, 40, 30) if x < size // 2 else (20, 60, 220)  # (r, g, b)


def transparent(x, y):
    return x < 8 and y < 8


# XOR image, bottom-up rows, BGRA with alpha 0.
xor = b"".join(bytes((colour(x, y)[2], colour(x, y)[1], colour(x, y)[0], 0))
               for y in reversed(range(size)) for x in range(size))
# AND mask, bottom-up rows of 1 bit per pixel, each row padded to 4 bytes.
mask_rows = []
for y in reversed(range(size)):
    bits = 0
    for x in range(size):
        bits = (bits << 1) | (1 if transparent(x, y) else 0)
    mask_rows.append(bits.to_bytes(size // 8, "big").ljust(4, b"\0"))
mask = b"".join(mask_rows)
header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
image = header + xor + mask
ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16) + image
open(ico_path, "wb").write(ico)

rgba = b"".join(bytes((*colour(x, y), 0 if transparent(x, y) else 255)) for y in range(size) for x in range(size))
open(rgba_path, "wb").write(rgba)
