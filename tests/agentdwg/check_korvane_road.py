#!/usr/bin/python3
"""Reads the drawings that korvane.exe wrote back in agentdwg_korvane_test with python3-ezdxf, as an
independent check of the drawing agent's write road: the DXF (plan.dxf) and the stand-in DWG
(plan.dwg, a container of zlib-compressed DXF text, platform/acad/README.md) each hold the edited
TEXT 454, every other entity of the shared sample, and no more audit errors than the sample; the
drawing of release 2000 in code page 1252 (plan2000.dxf) holds its Cyrillic TEXT as the \\U+XXXX
escapes DXF readers decode; and the drawing the version history's Merge wrote (history-merged.dxf)
holds every model space entity of the expected merge of the two users' edits (history-expected.dxf)
with the same properties. Exits 1 on any failure.
"""
import argparse
import io
import os
import struct
import sys
import zlib

import ezdxf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from testdata import samples_folder, test_data  # noqa: E402  (the test data, failing when missing)

EDIT = "Edited through the Grid object"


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
        raw = dwg_text(path)
        return ezdxf.read(io.TextIOWrapper(io.BytesIO(raw), encoding="utf-8", errors="strict"))
    return ezdxf.readfile(path)


def check(path, sample):
    doc = read(path)
    text = doc.entitydb.get("454")
    if text is None or text.dxftype() != "TEXT" or text.dxf.text != EDIT:
        return "TEXT 454 is %r" % (text.dxf.text if text is not None else None)
    counts = lambda d: sorted(e.dxftype() for e in d.modelspace())  # noqa: E731
    if counts(doc) != counts(sample):
        return "the model space differs from the sample's"
    for e in sample.modelspace():
        if e.dxf.handle != "454" and e.dxftype() == "TEXT" and doc.entitydb.get(e.dxf.handle).dxf.text != e.dxf.text:
            return "TEXT %s changed" % e.dxf.handle
    errors, sample_errors = len(doc.audit().errors), len(sample.audit().errors)
    if errors > sample_errors:
        return "%d audit errors, the sample has %d" % (errors, sample_errors)
    return ""


PLAN_2000 = "\u041f\u043b\u0430\u043d \u00d840"


def check_2000(path, fixture):
    doc = ezdxf.readfile(path)
    texts = [e for e in doc.modelspace() if e.dxftype() == "TEXT"]
    if not texts or ezdxf.decode_dxf_unicode(texts[0].dxf.text) != PLAN_2000:
        return "the TEXT is %r" % (texts[0].dxf.text if texts else None)
    if doc.encoding != "cp1252" or doc.dxfversion != "AC1015":
        return "written as %s in %s" % (doc.dxfversion, doc.encoding)
    counts = lambda d: sorted(e.dxftype() for e in d.modelspace())  # noqa: E731
    if counts(doc) != counts(fixture):
        return "the model space differs from the fixture's"
    return ""


def check_merge(path, expected_path):
    merged, expected = ezdxf.readfile(path), ezdxf.readfile(expected_path)
    for e in expected.modelspace():
        m = merged.entitydb.get(e.dxf.handle)
        if m is None or m.dxftype() != e.dxftype():
            return "%s %s is missing" % (e.dxftype(), e.dxf.handle)
        theirs = m.dxfattribs()
        for key, value in e.dxfattribs().items():
            if key != "owner" and theirs.get(key) != value:
                return "%s %s: %s is %r, expected %r" % (e.dxftype(), e.dxf.handle, key, theirs.get(key), value)
    if len(merged.modelspace()) != len(expected.modelspace()):
        return "%d entities, expected %d" % (len(merged.modelspace()), len(expected.modelspace()))
    return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    sample = ezdxf.readfile(os.path.join(samples_folder(args.source_dir), "ezdxf", "examples_dxf", "text.dxf"))
    failed = False
    for name in ("plan.dxf", "plan.dwg"):
        path = os.path.join(args.folder, name)
        try:
            why = check(path, sample) if os.path.exists(path) else "not written"
        except Exception as e:  # an unreadable file is a failure of its own
            why = "cannot be read: %s" % e
        print("%s: %s" % (name, why or "read by ezdxf, TEXT 454 edited, the rest as the sample"))
        failed = failed or bool(why)
    path = os.path.join(args.folder, "plan2000.dxf")
    fixture = ezdxf.readfile(test_data(args.source_dir, "tests", "fixtures", "dxfout", "text_ANSI_1252_R2000.dxf"))
    try:
        why = check_2000(path, fixture) if os.path.exists(path) else "not written"
    except Exception as e:
        why = "cannot be read: %s" % e
    print("plan2000.dxf: %s" % (why or "read by ezdxf, the TEXT's escapes decode to the Cyrillic text"))
    failed = failed or bool(why)
    merged = os.path.join(args.folder, "history-merged.dxf")
    try:
        why = check_merge(merged, os.path.join(args.folder, "history-expected.dxf")) if os.path.exists(merged) \
            else "not written"
    except Exception as e:  # an unreadable file is a failure of its own
        why = "cannot be read: %s" % e
    print("history-merged.dxf: %s" % (why or "read by ezdxf, the expected merge of both edits"))
    failed = failed or bool(why)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
