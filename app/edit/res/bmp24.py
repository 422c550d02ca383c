"""Writes a 24-bit BMP file from a pixel function; shared by the image generators of the code editor
(make_bitmaps.py) and the script view (app/script/res/make_viewbuttons.py)."""
import struct


def write_bmp(path, width, height, pixel):
    """pixel(x, y) gives (r, g, b), y = 0 at the top."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - width * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)
