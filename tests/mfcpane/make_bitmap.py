# Makes PaneTest.bmp: a 24x16 24-bit bitmap, a blue square on white (white is the transparent colour).
import struct
w, h = 24, 16
data = b''.join(
    b''.join(bytes((200, 80, 20)) if 4 <= x < 20 and 2 <= y < 14 else bytes((255, 255, 255)) for x in range(w))
    for y in range(h))
header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open('PaneTest.bmp', 'wb').write(header + info + data)
