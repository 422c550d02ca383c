#!/usr/bin/python3
# Writes progress.ico (32x32 and 16x16, 32-bit colour): an hourglass-like blue bar gauge, the icon of
# the core library's progress dialog. Run from this folder; the output is committed beside it.
import struct

def image(size):
    rows = []
    for y in range(size):  # bottom-up rows, BGRA
        row = b''
        for x in range(size):
            border = x in (1, size - 2) or y in (1, size - 2)
            inside = 1 < x < size - 2 and 1 < y < size - 2
            filled = inside and x < size * 2 // 3
            if border and 0 < x < size - 1 and 0 < y < size - 1:
                row += bytes((60, 60, 60, 255))
            elif filled:
                row += bytes((215, 120, 0, 255))
            elif inside:
                row += bytes((245, 245, 245, 255))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(row)
    pixels = b''.join(rows)
    mask = b'\0' * (((size + 31) // 32) * 4 * size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask

images = [image(32), image(16)]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip((32, 16), images):
    out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
out += b''.join(images)
open('progress.ico', 'wb').write(out)
