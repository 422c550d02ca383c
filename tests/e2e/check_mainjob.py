#!/usr/bin/python3
"""Reads the drawings that korvane.exe wrote in the main job's walk (e2e_test, MainJob) with
python3-ezdxf, as an independent check of the merge written back: merged.dxf and merged.dwg (the
stand-in DWG, a container of zlib-compressed DXF text, platform/acad/README.md) each hold C's
version with B's changes that met no change of C: C's north wall (the hard conflict keeps C's), C's
east wall and circle, B's recoloured table and B's text, and every other object of A.
    check_mainjob.py FOLDER        (build/tests/e2e-mainjob: A.dxf, handles.txt and walk/)
Exits 1 on any failure.
"""
import io
import os
import struct
import sys
import zlib

import ezdxf


def dwg_text(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[6:14] != b"KVSTDWG1":
        raise ValueError("not a stand-in container")
    length, = struct.unpack_from("<Q", data, 20)
    text = zlib.decompress(data[40:])
    if len(text) != length:
        raise ValueError("the container's text is %d bytes, not %d" % (len(text), length))
    return text


def read(path):
    if path.endswith(".dwg"):
        return ezdxf.read(io.TextIOWrapper(io.BytesIO(dwg_text(path)), encoding="cp1252", errors="strict"))
    return ezdxf.readfile(path)


def check(doc, base, handles):
    north, east, table = (doc.entitydb.get(handles[k]) for k in ("north", "east", "table"))
    if north is None or tuple(north.dxf.start)[:2] != (0, 22):
        return "the north wall is not C's (the conflict keeps C's move)"
    if east is None or tuple(east.dxf.start)[:2] != (31, 0):
        return "the east wall is not C's"
    if table is None or table.dxf.color != 2:
        return "the table is not B's colour"
    texts = [e for e in doc.modelspace().query("TEXT") if e.dxf.text == "Kitchen by B"]
    if len(texts) != 1:
        return "%d texts of B" % len(texts)
    circles = [e for e in doc.modelspace().query("CIRCLE") if tuple(e.dxf.center)[:2] == (25, 15) and e.dxf.radius == 2]
    if len(circles) != 1:
        return "%d circles of C" % len(circles)
    if texts[0].dxf.handle == circles[0].dxf.handle:
        return "B's text and C's circle share the handle %s" % texts[0].dxf.handle
    count = lambda d: len(d.modelspace())  # noqa: E731
    if count(doc) != count(base) + 2:
        return "%d objects in the model space, A has %d" % (count(doc), count(base))
    errors, base_errors = len(doc.audit().errors), len(base.audit().errors)
    if errors > base_errors:
        return "%d audit errors, A has %d" % (errors, base_errors)
    return ""


def main():
    folder = sys.argv[1]
    base = ezdxf.readfile(os.path.join(folder, "A.dxf"))
    with open(os.path.join(folder, "handles.txt")) as f:
        handles = dict(line.split() for line in f if line.strip())
    failed = False
    for name in ("merged.dxf", "merged.dwg"):
        path = os.path.join(folder, "walk", name)
        try:
            why = check(read(path), base, handles) if os.path.exists(path) else "not written"
        except Exception as e:  # an unreadable file is a failure of its own
            why = "cannot be read: %s" % e
        print("%s: %s" % (name, why or "read by ezdxf: C merged with B's changes, the conflict kept as C's"))
        failed = failed or bool(why)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
