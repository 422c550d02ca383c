#!/usr/bin/python3
"""Makes the drawings of the sync benchmark (run with the system python3 that has ezdxf):

    bench_sync_drawings.py OUT_FOLDER COUNT          COUNT drawings d000.dxf ... of about 1 MB each
    bench_sync_drawings.py OUT_FOLDER COUNT --change N    N of them (spread evenly) gain a few entities

Each drawing is a grid of lines, circles and texts whose positions depend on its number, so that no two
drawings are equal (a version-control system stores each one on its own).
"""
import os
import sys

import ezdxf


def name(folder, i):
    return os.path.join(folder, "d%03d.dxf" % i)


def make(path, i):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    doc.layers.add("GRID", color=8)
    doc.layers.add("NOTES", color=2)
    for row in range(82):
        for col in range(82):
            x, y = col * 10.0 + i * 0.001, row * 10.0
            msp.add_line((x, y), (x + 8.0, y + 8.0), dxfattribs={"layer": "GRID"})
            if (row + col) % 3 == 0:
                msp.add_circle((x + 4.0, y + 4.0), 1.5 + i * 0.0001, dxfattribs={"layer": "GRID"})
    msp.add_text("drawing %d" % i, dxfattribs={"layer": "NOTES", "insert": (0, -10), "height": 2.5})
    doc.saveas(path)


def change(path, i):
    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    for k in range(20):
        msp.add_circle((k * 15.0, -30.0), 4.0, dxfattribs={"layer": "NOTES"})
    msp.add_text("changed %d" % i, dxfattribs={"layer": "NOTES", "insert": (0, -40), "height": 2.5})
    doc.saveas(path)


def main():
    folder, count = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    if len(sys.argv) > 4 and sys.argv[3] == "--change":
        changed = int(sys.argv[4])
        for k in range(changed):
            i = k * count // changed
            change(name(folder, i), i)
        return
    for i in range(count):
        make(name(folder, i), i)


if __name__ == "__main__":
    main()
