#!/usr/bin/env python3
"""Writes the code editor's image strips as 24-bit BMP files (run from this folder):
QSIndicators.bmp: the margin's marks, 17 x 13 each on magenta (0xFF00FF, transparent):
  0 bookmark, 1 breakpoint, 2 third mark (current statement arrow).
QSMembers.bmp: the member list's item images, 16 x 16 each on red (COLORREF 0x0000FF, transparent):
  0 word, 1 object, 2 property, 3 method or function, 4 constant, 5 keyword, 6 operator, 7 shorthand.
"""
from bmp24 import write_bmp


MAGENTA = (255, 0, 255)
RED = (255, 0, 0)


def indicator(x, y):
    image, x = divmod(x, 17)
    if image == 0:  # bookmark: a cyan rounded block
        if 2 <= x <= 14 and 1 <= y <= 11 and not ((x in (2, 14)) and (y in (1, 11))):
            edge = x in (2, 14) or y in (1, 11)
            return (0, 96, 128) if edge else (0, 200, 230)
        return MAGENTA
    if image == 1:  # breakpoint: a red disc
        d = (x - 8) ** 2 + (y - 6) ** 2
        if d <= 30:
            return (128, 0, 0) if d > 20 else (220, 20, 20)
        return MAGENTA
    # third mark: a yellow arrow pointing right
    if 3 <= x <= 8 and 4 <= y <= 8:
        return (230, 210, 0)
    if 8 <= x <= 13 and abs(y - 6) <= 13 - x:
        return (230, 210, 0)
    return MAGENTA


COLOURS = [(128, 128, 128), (200, 140, 0), (40, 120, 200), (128, 0, 160),
           (0, 128, 128), (0, 0, 160), (80, 80, 80), (0, 140, 60)]


def member(x, y):
    image, x = divmod(x, 16)
    c = COLOURS[image]
    if image in (1, 3):  # object and method: a cube-like block
        if 3 <= x <= 12 and 3 <= y <= 12:
            return (255, 255, 255) if x in (3, 12) or y in (3, 12) else c
        return RED
    if image == 2:  # property: a small card
        if 2 <= x <= 13 and 5 <= y <= 10:
            return c
        return RED
    if 4 <= x <= 11 and 4 <= y <= 11 and (x + y) % 2 == 0:
        return c
    if 5 <= x <= 10 and 5 <= y <= 10:
        return c
    return RED


write_bmp("QSIndicators.bmp", 17 * 3, 13, indicator)
write_bmp("QSMembers.bmp", 16 * 8, 16, member)
