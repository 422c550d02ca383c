#!/usr/bin/python3
"""Reads the merged drawing of the demonstration with python3-ezdxf, an independent DXF library, and
tells what it holds: that it loads, its audit result, and where both users' edits stand.

    confirm_merged.py MERGED.dxf
Exits 1 when the drawing does not load or its audit finds errors."""
import sys
from collections import Counter

import ezdxf

COLOURS = {1: "red", 3: "green", 256: "by layer"}


def main():
    path = sys.argv[1]
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # any failure to load is the answer
        print("python3-ezdxf cannot read %s: %s" % (path, error))
        return 1
    auditor = doc.audit()
    msp = doc.modelspace()
    kinds = Counter(e.dxftype() for e in msp)
    print("python3-ezdxf %s reads %s: DXF %s, %d entities (%s), audit: %d errors, %d fixes" % (
        ezdxf.__version__, path, doc.acad_release, len(msp),
        ", ".join("%d %s" % (n, k) for k, n in sorted(kinds.items())), len(auditor.errors), len(auditor.fixes)))
    doors = [e for e in msp if e.dxftype() == "INSERT" and e.dxf.name == "door"]
    if len(doors) >= 2:
        colour = doors[1].dxf.get("color", 256)
        print("  room 2's door colour: %d (%s)" % (colour, COLOURS.get(colour, "?")))
    lines = [e for e in msp if e.dxftype() == "LINE"]
    if lines:
        print("  room 1's wall line: from %s to %s" % (tuple(lines[0].dxf.start), tuple(lines[0].dxf.end)))
    circles = [e for e in msp if e.dxftype() == "CIRCLE" and e.dxf.radius == 0.4]
    print("  Ben's column: %s" % ("at %s" % (tuple(circles[0].dxf.center),) if circles else "absent"))
    notes = [e.dxf.text for e in msp if e.dxftype() == "TEXT" and "Ben" in e.dxf.text]
    print("  Ben's note: %s" % (repr(notes[0]) if notes else "absent"))
    return 1 if auditor.errors else 0


if __name__ == "__main__":
    sys.exit(main())
