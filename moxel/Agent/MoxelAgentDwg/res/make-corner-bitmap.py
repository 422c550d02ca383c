#!/usr/bin/env python3
"""Writes corner.bmp: the drawing grid's corner glyph, 16 x 16, 24-bit; cyan is the background that
the grid maps to the button face."""
import struct, sys, os

W = H = 16
CYAN, INK, PAPER = (0, 255, 255), (40, 40, 110), (255, 255, 255)

def pixel(x, y):
    # A sheet with a folded corner and two drawn lines.
    if not (2 <= x <= 13 and 1 <= y <= 14):
        return CYAN
    if x + (14 - y) > 22:
        return CYAN if x + (14 - y) > 23 else INK
    if x in (2, 13) or y in (1, 14):
        return INK
    if y in (5, 9) and 4 <= x <= 11 or (x == 6 and 5 <= y <= 12):
        return INK
    return PAPER

rows = []
for y in range(H - 1, -1, -1):  # bottom-up
    row = b"".join(bytes((b, g, r)) for (r, g, b) in (pixel(x, y) for x in range(W)))
    rows.append(row + b"\0" * ((4 - len(row) % 4) % 4))
data = b"".join(rows)
header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
out = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "corner.bmp")
open(out, "wb").write(header + info + data)
