#!/usr/bin/env python3
"""Writes the script view's button images as 16 x 16, 24-bit BMP files (run from this folder). The
background is light grey (192, 192, 192), which loading them as mapped bitmaps turns into the
button face colour.
QSViewEvent.bmp: one procedure; QSViewObject.bmp: one object's procedures; QSViewModule.bmp: the
whole module; QSViewClose.bmp: close.
"""
import os
import sys

# The BMP writer is the code editor's (app/edit/res).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "edit", "res"))
from bmp24 import write_bmp as write_image  # noqa: E402

GREY = (192, 192, 192)
INK = (0, 0, 0)
BLUE = (0, 0, 160)


def write_bmp(path, pixel, size=16):
    write_image(path, size, size, pixel)


def lines(rows):
    """Text lines: rows maps a y to (x from, x to, colour)."""
    def pixel(x, y):
        if y in rows:
            a, b, colour = rows[y]
            if a <= x <= b:
                return colour
        return GREY
    return pixel


# One procedure: header, two indented body lines, footer.
write_bmp("QSViewEvent.bmp", lines({5: (2, 13, BLUE), 7: (5, 12, INK), 9: (5, 10, INK), 11: (2, 9, BLUE)}))
# Two procedures of one object.
write_bmp("QSViewObject.bmp", lines({2: (2, 13, BLUE), 4: (5, 11, INK), 6: (2, 9, BLUE),
                                      9: (2, 13, BLUE), 11: (5, 12, INK), 13: (2, 9, BLUE)}))
# The whole module: lines all the way down.
write_bmp("QSViewModule.bmp", lines({y: ((2, 13, BLUE) if y % 4 == 1 else (5, 12, INK)) for y in range(1, 15, 2)}))
# Close: a cross.
write_bmp("QSViewClose.bmp", lambda x, y: INK if 3 <= x <= 12 and (x == y or x + y == 15 or x == y + 1
                                                                      or x + y == 16) else GREY)
