#!/usr/bin/python3
"""Makes the benchmark's pairs of drawings (run with the system python3 that has ezdxf):

    bench_versions.py OUT_FOLDER [COUNT]         the synthetic pair (COUNT entities, 100,000 by default)
    bench_versions.py OUT_FOLDER --sample DXF    a real drawing and a version with one line moved
    bench_versions.py OUT_FOLDER --long COUNT    one long record: a polyline and a dictionary of COUNT items

Each writes OUT_FOLDER/A.dxf and OUT_FOLDER/B.dxf:
  synthetic  A: the synthetic drawing (tests/dxfreader/bench/make_synthetic.py); B: A with 1 % of its
             entities changed: 4 in 1,000 moved, 3 recoloured, 2 deleted and 1 added (spread evenly
             over the drawing and over the kinds of entity)
  sample     A: the drawing saved once as the versions of the tests are (so that B differs from it by
             the edit alone); B: A with the LINE in the middle of the model space moved
  long       A: a LWPOLYLINE of COUNT vertices and a dictionary of COUNT entries (each owning an
             XRECORD); B: A with a vertex inserted in the middle (the patch's line of the polyline
             then holds every vertex after it), the middle entry removed with its XRECORD and a new
             entry appended
"""
import argparse
import os
import subprocess
import sys

import ezdxf

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures", "versions"))
import make_versions as mv  # noqa: E402  (loading and saving rules of drawing versions)


def synthetic(a, b, count):
    subprocess.run([sys.executable, os.path.join(ROOT, "tests", "dxfreader", "bench", "make_synthetic.py"), a,
                    str(count)], check=True)
    doc = mv.load(a)
    msp = doc.modelspace()
    entities = list(msp)
    changed = len(entities) // 100
    step = len(entities) // changed
    # Every kind of entity of the drawing takes its share (they follow each other in turn).
    chosen = [entities[i * step + i % 4] for i in range(changed)]
    for i, entity in enumerate(chosen):
        kind = i * 10 // changed
        if kind < 4:
            entity.translate(0.5, 0.25, 0)
        elif kind < 7:
            entity.dxf.color = 1 + i % 7
        elif kind < 9:
            msp.delete_entity(entity)
        else:
            msp.add_circle((i * 0.5, -10.0), 0.3, dxfattribs={"layer": "L%d" % (i % 10)})
    mv.save(doc, b)
    return "%d entities, %d of them changed" % (len(entities), changed)


def sample(a, b, source):
    mv.save(mv.load(source), a)
    doc = mv.load(a)
    lines = doc.modelspace().query("LINE")
    if not lines:
        raise SystemExit("%s: no LINE in the model space to move" % source)
    lines[len(lines) // 2].translate(1.0, 0.5, 0)
    mv.save(doc, b)
    return "%s saved, one of its %d lines moved" % (os.path.basename(source), len(lines))


def long_record(a, b, count):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    msp.add_lwpolyline([(i * 0.5, (i % 17) * 0.25) for i in range(count)], dxfattribs={"layer": "0"})
    entries = doc.rootdict.add_new_dict("BENCH_ENTRIES")
    for i in range(count):
        entries.add_xrecord("E%06d" % i).reset([(1, "entry %d" % i)])
    mv.save(doc, a)
    doc = mv.load(a)
    line = doc.modelspace().query("LWPOLYLINE")[0]
    points = line.get_points()
    x, y, *rest = points[count // 2]
    points.insert(count // 2, (x - 0.25, y + 0.125, *rest))
    line.set_points(points)
    entries = doc.rootdict["BENCH_ENTRIES"]
    middle = "E%06d" % (count // 2)
    removed = entries[middle]
    entries.discard(middle)
    doc.objects.delete_entity(removed)
    entries.add_xrecord("E%06d" % count).reset([(1, "entry %d" % count)])
    mv.save(doc, b)
    return "a polyline of %d vertices and a dictionary of %d entries, each changed" % (count, count)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("count", nargs="?", type=int, default=100_000)
    parser.add_argument("--sample")
    parser.add_argument("--long", type=int)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    a, b = os.path.join(out, "A.dxf"), os.path.join(out, "B.dxf")
    if args.sample:
        what = sample(a, b, args.sample)
    elif args.long:
        what = long_record(a, b, args.long)
    else:
        what = synthetic(a, b, args.count)
    print("%s, %s: %s" % (a, b, what))
    return 0


if __name__ == "__main__":
    sys.exit(main())
