#!/usr/bin/python3
"""Values that hold the delimiter of their group in a snapshot cell (tests/fixtures/dxfreader/
make_delimiter_values.py) through patch and merge: korvane-demo roundtrip merges the patch A->B into A
and compares the result with B cell by cell; python3-ezdxf then reads the merged drawing, whose edited
objects must carry B's values byte for byte (the comma in a group 100, the tabs in texts, extended data
and XRECORD texts). Exits 1 on a failure.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import ezdxf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from testdata import test_data  # noqa: E402  (the test data, failing when missing)

TYPES = ("KVSTDPART", "TEXT", "LINE", "XRECORD")


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def tags_of(path):
    """The text tags of the objects of TYPES by handle (coordinates are left to the round trip's own
    comparison)."""
    doc = ezdxf.readfile(path)
    found = {}
    for entity in list(doc.modelspace()) + list(doc.objects):
        kind = entity.dxftype()
        if kind not in TYPES:
            continue
        if kind == "KVSTDPART":
            tags = [(t.code, t.value) for sub in entity.xtags.subclasses for t in sub]
        elif kind == "XRECORD":
            tags = [(t.code, t.value) for t in entity.tags]
        elif kind == "TEXT":
            tags = [(1, entity.dxf.text)]
        else:
            tags = [(t.code, t.value) for t in entity.get_xdata("KVAPP")]
        found[entity.dxf.handle] = (kind, [t for t in tags if isinstance(t[1], str)])
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    fixtures = test_data(args.source_dir, "tests", "fixtures", "dxfreader")
    a = os.path.join(fixtures, "delimiter_values_A.dxf")
    b = os.path.join(fixtures, "delimiter_values_B.dxf")
    env = dict(os.environ, KV_BUILD_DIR=args.build_dir)
    exe = os.path.join(args.build_dir, "demo", "korvane-demo.exe")
    with tempfile.TemporaryDirectory() as temp:
        proc = subprocess.run([os.path.join(args.source_dir, "tools", "wine-run"), exe, "roundtrip", winpath(a),
                               winpath(b), winpath(temp)], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, errors="replace", timeout=600)
        print(proc.stdout.strip())
        if proc.returncode != 0:
            print("FAIL roundtrip: exit %d %s" % (proc.returncode, proc.stderr.strip()[-400:]))
            return 1
        patch = open(os.path.join(temp, "A-B.dwp"), encoding="utf-8-sig").read()
        if "x\ty" in patch or "c\td" in patch:
            print("FAIL the patch holds a value's tab unescaped")
            return 1
        merged, expected = tags_of(os.path.join(temp, "merged.dxf")), tags_of(b)
    failed = 0 if sorted(k for k, _ in expected.values()) == sorted(TYPES) else 1
    for handle, (kind, tags) in sorted(expected.items()):
        if merged.get(handle) != (kind, tags):
            print("FAIL %s %s:\n  expected %r\n  merged   %r" % (kind, handle, tags, merged.get(handle)))
            failed += 1
    print("%s: %d objects" % ("FAIL" if failed else "OK", len(expected)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
