#!/usr/bin/python3
"""Makes the benchmark's pair of drawings (run with the system python3 that has ezdxf):

    bench_versions.py OUT_FOLDER

OUT_FOLDER/A.dxf   the synthetic drawing of 100,000 entities (tests/dxfreader/bench/make_synthetic.py)
OUT_FOLDER/B.dxf   A with 1 % of its entities changed: 400 moved, 300 recoloured, 200 deleted and
                   100 added (spread evenly over the drawing and over the kinds of entity)
"""
import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures", "versions"))
import make_versions as mv  # noqa: E402  (loading and saving rules of drawing versions)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    a, b = os.path.join(out, "A.dxf"), os.path.join(out, "B.dxf")
    subprocess.run([sys.executable, os.path.join(ROOT, "tests", "dxfreader", "bench", "make_synthetic.py"), a],
                   check=True)
    doc = mv.load(a)
    msp = doc.modelspace()
    entities = list(msp)
    step = len(entities) // 1000
    # Every kind of entity of the drawing takes its share (they follow each other in turn).
    chosen = [entities[i * step + i % 4] for i in range(1000)]
    for i, entity in enumerate(chosen):
        if i < 400:
            entity.translate(0.5, 0.25, 0)
        elif i < 700:
            entity.dxf.color = 1 + i % 7
        elif i < 900:
            msp.delete_entity(entity)
        else:
            msp.add_circle((i * 0.5, -10.0), 0.3, dxfattribs={"layer": "L%d" % (i % 10)})
    mv.save(doc, b)
    print("%s: %d entities; %s: 1,000 of them changed" % (a, len(entities), b))
    return 0


if __name__ == "__main__":
    sys.exit(main())
