#!/usr/bin/python3
"""Makes the two versions of a small drawing that the patch document's tests merge (run with the
system python3 that has ezdxf):  make_plan.py FOLDER

    plan-A.dxf   a few lines, a circle and a text on two layers
    plan-B.dxf   A edited as a user would: a line moved, the circle recoloured, a text added
"""
import os
import sys

import ezdxf

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
doc = ezdxf.new("R2018")
doc.layers.add("WALLS", color=1)
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "WALLS"})
msp.add_line((10, 0), (10, 8), dxfattribs={"layer": "WALLS"})
msp.add_circle((5, 4), 1.5)
msp.add_text("Room 1", dxfattribs={"insert": (2, 2), "height": 0.5})
doc.saveas(os.path.join(out, "plan-A.dxf"))

doc = ezdxf.readfile(os.path.join(out, "plan-A.dxf"))
msp = doc.modelspace()
line = msp.query("LINE")[0]
line.dxf.end = (12, 0)
msp.query("CIRCLE")[0].dxf.color = 3
msp.add_text("Kitchen", dxfattribs={"insert": (6, 6), "height": 0.5})
doc.saveas(os.path.join(out, "plan-B.dxf"))
