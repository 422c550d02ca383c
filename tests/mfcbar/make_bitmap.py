# Makes BarTest.bmp: four 16x15 button images side by side in a 24-bit bitmap, each a coloured
# square on a teal background (the background is the transparent colour: the top-left pixel).
import struct
w, h, n = 16, 15, 4
colours = [(200, 40, 40), (40, 160, 40), (40, 40, 200), (120, 60, 160)]  # blue, green, red parts (BGR)
background = (192, 192, 0)
def pixel(x, y):
    i, x = divmod(x, w)
    return colours[i] if 3 <= x < 13 and 3 <= y < 12 else background
rows = []
for y in reversed(range(h)):  # bottom-up
    row = b''.join(bytes(pixel(x, y)) for x in range(w * n))
    rows.append(row + b'\0' * ((4 - len(row) % 4) % 4))
data = b''.join(rows)
header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w * n, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open('BarTest.bmp', 'wb').write(header + info + data)
