"""Writes the synthetic drawing of the reader benchmark: 100,000 entities (lines, circles, texts and
light-weight polylines on ten layers) in a release 2018 DXF, or COUNT of them.
Usage: python3 make_synthetic.py OUT.dxf [COUNT]"""
import sys
import ezdxf

doc = ezdxf.new("R2018")
for i in range(10):
    doc.layers.add(f"L{i}")
msp = doc.modelspace()
count = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
for i in range(count):
    layer = f"L{i % 10}"
    x, y = (i % 1000) * 1.5, (i // 1000) * 2.25
    kind = i % 4
    if kind == 0:
        msp.add_line((x, y), (x + 1.25, y + 0.75), dxfattribs={"layer": layer})
    elif kind == 1:
        msp.add_circle((x, y), 0.5 + (i % 7) * 0.125, dxfattribs={"layer": layer})
    elif kind == 2:
        msp.add_text(f"T{i}", dxfattribs={"layer": layer, "insert": (x, y), "height": 0.25})
    else:
        msp.add_lwpolyline([(x, y), (x + 1, y), (x + 1, y + 1)], dxfattribs={"layer": layer})
doc.saveas(sys.argv[1])
