#!/usr/bin/python3
"""Makes the drawings of the main job's walk through korvane.exe (run with the system python3 that
has ezdxf):  make_mainjob.py OUT

    A.dxf   a floor plan of an AutoCAD 2010 drawing (R2010): walls, doors, furniture, room texts on
            four layers, about 350 objects
    B.dxf   A as the user edits it: the north wall moved, the kitchen table recoloured, a text added
    C.dxf   A as a colleague edits it: the north wall moved elsewhere (a hard conflict with B), the
            east wall moved and a circle added (no conflict)

The drawings are written with fixed metadata (dates, version GUIDs), so that saving alone changes
nothing that a patch would carry. OUT/handles.txt names the objects the checks look at.
"""
import os
import sys

import ezdxf

ezdxf.options.write_fixed_meta_data_for_testing = True

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

doc = ezdxf.new("R2010")
for name, colour in (("WALLS", 1), ("DOORS", 3), ("FURNITURE", 5), ("TEXT", 7)):
    doc.layers.add(name, color=colour)
msp = doc.modelspace()
north = msp.add_line((0, 20), (30, 20), dxfattribs={"layer": "WALLS"})
east = msp.add_line((30, 0), (30, 20), dxfattribs={"layer": "WALLS"})
msp.add_line((0, 0), (30, 0), dxfattribs={"layer": "WALLS"})
msp.add_line((0, 0), (0, 20), dxfattribs={"layer": "WALLS"})
table = msp.add_circle((8, 8), 1.2, dxfattribs={"layer": "FURNITURE"})
# Rooms of a grid: partition walls, a door arc and a name each, with chairs around a table.
for i in range(6):
    for j in range(4):
        x, y = i * 5.0, j * 5.0
        msp.add_line((x, y), (x + 5, y), dxfattribs={"layer": "WALLS"})
        msp.add_line((x, y), (x, y + 5), dxfattribs={"layer": "WALLS"})
        msp.add_arc((x + 1, y), 0.9, 0, 90, dxfattribs={"layer": "DOORS"})
        msp.add_text("Room %d-%d" % (i, j), dxfattribs={"insert": (x + 0.5, y + 4), "height": 0.3,
                                                          "layer": "TEXT"})
        for k in range(8):
            msp.add_circle((x + 1 + k * 0.4, y + 2.5), 0.15, dxfattribs={"layer": "FURNITURE"})
        msp.add_lwpolyline([(x + 2, y + 1), (x + 4, y + 1), (x + 4, y + 2), (x + 2, y + 2)],
                           close=True, dxfattribs={"layer": "FURNITURE"})
handles = {"north": north.dxf.handle, "east": east.dxf.handle, "table": table.dxf.handle}
doc.saveas(os.path.join(out, "A.dxf"))

doc = ezdxf.readfile(os.path.join(out, "A.dxf"))
msp = doc.modelspace()
doc.entitydb[handles["north"]].dxf.start = (0, 21)
doc.entitydb[handles["north"]].dxf.end = (30, 21)
doc.entitydb[handles["table"]].dxf.color = 2
added = msp.add_text("Kitchen by B", dxfattribs={"insert": (10, 10), "height": 0.5, "layer": "TEXT"})
handles["b_text"] = added.dxf.handle
doc.saveas(os.path.join(out, "B.dxf"))

doc = ezdxf.readfile(os.path.join(out, "A.dxf"))
msp = doc.modelspace()
doc.entitydb[handles["north"]].dxf.start = (0, 22)
doc.entitydb[handles["north"]].dxf.end = (30, 22)
doc.entitydb[handles["east"]].dxf.start = (31, 0)
doc.entitydb[handles["east"]].dxf.end = (31, 20)
added = msp.add_circle((25, 15), 2.0, dxfattribs={"layer": "FURNITURE"})
handles["c_circle"] = added.dxf.handle
doc.saveas(os.path.join(out, "C.dxf"))

with open(os.path.join(out, "handles.txt"), "w") as f:
    for key, value in sorted(handles.items()):
        f.write("%s %s\n" % (key, value))
