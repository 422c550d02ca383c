#!/usr/bin/python3
"""The drawings of the demonstration (run with the system python3 that has ezdxf):

    make_demo.py OUT

OUT/A.dxf           the project's floor plan, as both users got it
OUT/anna.dxf        Anna moves room 1's wall line and colours room 2's door red
OUT/ben.dxf         Ben adds a column and a note, and colours room 2's door green
OUT/expected.dxf    what merging Ben's work into Anna's must give: both users' edits, with Anna's red
                    door kept where the two disagree (a property conflict)
OUT/clash/anna.dxf, OUT/clash/ben.dxf   both users move the same wall line: a hard conflict
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fixtures", "versions"))
import make_versions as mv  # noqa: E402  (the versions' drawing, loading and saving rules)


def room_door(doc, room):
    return [e for e in doc.modelspace() if e.dxftype() == "INSERT" and e.dxf.name == "door"][room - 1]


def room_wall(doc, room):
    return [e for e in doc.modelspace() if e.dxftype() == "LINE"][room - 1]


def anna(doc):
    room_wall(doc, 1).translate(0, 0.5, 0)
    room_door(doc, 2).dxf.color = 1


def ben(doc):
    msp = doc.modelspace()
    msp.add_circle((26, 1.5), 0.4, dxfattribs={"layer": "WALLS"})
    msp.add_text("column added by Ben", dxfattribs={"layer": "NOTES", "insert": (25, -1), "height": 0.3})
    room_door(doc, 2).dxf.color = 3


def ben_clash(doc):
    room_wall(doc, 1).translate(0, -0.75, 0)


def edited(a, out, *edits):
    doc = mv.load(a)
    for edit in edits:
        edit(doc)
    mv.save(doc, out)
    return doc


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(os.path.join(out, "clash"), exist_ok=True)
    a = os.path.join(out, "A.dxf")
    mv.make_plan(a)
    edited(a, os.path.join(out, "anna.dxf"), anna)
    edited(a, os.path.join(out, "ben.dxf"), ben)
    # Ben's edits first, then Anna's: her red door wins, as the merge keeps it.
    edited(a, os.path.join(out, "expected.dxf"), ben, anna)
    edited(a, os.path.join(out, "clash", "anna.dxf"), anna)
    edited(a, os.path.join(out, "clash", "ben.dxf"), ben_clash)
    doc = mv.load(a)
    print("Drawing A.dxf: %d entities on layers %s, blocks %s" % (
        len(doc.modelspace()), ", ".join(l.dxf.name for l in doc.layers),
        ", ".join(b.name for b in doc.blocks if not b.name.startswith("*"))))
    print("Anna: moves room 1's wall line, colours room 2's door red")
    print("Ben:  adds a column (circle) and a note, colours room 2's door green")
    return 0


if __name__ == "__main__":
    sys.exit(main())
