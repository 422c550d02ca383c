#!/usr/bin/env python3
"""Writes the main frame's images (run from this folder): the caption bar's picture
(KvCaption.bmp, 32 x 32, white is transparent) and the pane icons as 16 x 16 icons with an alpha
channel: KvOutput.ico / KvOutputHC.ico (the output pane: lines of text) and KvSource.ico /
KvSourceHC.ico (the source pane: a table); and the program's own icon KvApp.ico, 32 x 32 (a drawing
sheet with its revision mark), which the main window and its task-bar button show."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "edit", "res"))
from bmp24 import write_bmp  # noqa: E402

WHITE = (255, 255, 255)
BLUE = (30, 80, 170)
GREEN = (40, 140, 60)


def caption(x, y):
    # A play button in a rounded frame: the getting-started videos.
    if 3 <= x <= 28 and 5 <= y <= 26 and (x in (3, 28) or y in (5, 26)):
        return BLUE
    if 11 <= x <= 22 and abs(y - 16) <= (x - 10) * 0.5 and abs(y - 16) <= 6:
        return GREEN
    return WHITE


def write_ico(path, pixel, size=16):
    """pixel(x, y) gives (r, g, b, a); size is at most 32 (one 32-bit row of the AND mask)."""
    xor = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = pixel(x, y)
            xor += bytes((b, g, r, a))
    mask = b"\0" * (4 * size)  # 32-bit rows of the AND mask: the alpha channel decides
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def text_lines(colour):
    def pixel(x, y):
        if y in (3, 6, 9, 12) and 2 <= x <= (13 if y != 12 else 9):
            return colour + (255,)
        return (0, 0, 0, 0)
    return pixel


def table(colour):
    def pixel(x, y):
        if 1 <= x <= 14 and 2 <= y <= 13 and (x in (1, 14, 6) or y in (2, 13, 6, 9)):
            return colour + (255,)
        return (0, 0, 0, 0)
    return pixel


def app_icon(x, y):
    # A drawing sheet (blue frame, grid lines) with a green revision mark in its corner.
    if 20 <= x <= 29 and 20 <= y <= 29:
        return GREEN + (255,)
    if 2 <= x <= 27 and 2 <= y <= 27:
        if x in (2, 3, 26, 27) or y in (2, 3, 26, 27):
            return BLUE + (255,)
        if x % 6 == 2 or y % 6 == 2:
            return (170, 190, 225, 255)
        return WHITE + (255,)
    return (0, 0, 0, 0)


write_bmp("KvCaption.bmp", 32, 32, caption)
write_ico("KvOutput.ico", text_lines((90, 90, 90)))
write_ico("KvOutputHC.ico", text_lines(BLUE))
write_ico("KvSource.ico", table((90, 90, 90)))
write_ico("KvSourceHC.ico", table(GREEN))
write_ico("KvApp.ico", app_icon, 32)
