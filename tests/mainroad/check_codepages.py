#!/usr/bin/python3
"""Drawings of releases 2000 and 2004 keep their code page through a patch and a merge, run through
korvane-demo under Wine: for each drawing of tests/fixtures/dxfout (non-ASCII text in a TEXT, an
MTEXT and a layer name), one user's edit (the line moved, or the TEXT rewritten) is made by
python3-ezdxf, and the patch A->B merged into A must read back cell by cell as B. The merged file
must hold the drawing's texts in its own encoding (the code page, or UTF-8 from release 2007 on) and
read in python3-ezdxf with B's texts. Exits 1 on any failure.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import ezdxf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from testdata import test_data  # noqa: E402  (the test data, failing when missing)

ezdxf.options.write_fixed_meta_data_for_testing = True

# (fixture, the codec of its code page, None for UTF-8)
DRAWINGS = [
    ("text_ANSI_1252_R2000.dxf", "cp1252"),
    ("text_ANSI_1251_R2004.dxf", "cp1251"),
    ("text_utf8_R2018.dxf", None),
]
# A new TEXT per codec, held by its code page.
NEW_TEXT = {"cp1252": "\u00e9t\u00e9 \u00c5", "cp1251": "\u0432\u044b\u0441\u043e\u0442\u0430", None: "\u00e9t\u00e9 \u5bf8"}


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def texts(doc):
    msp = doc.modelspace()
    return sorted([e.dxf.text for e in msp.query("TEXT")] + [e.text for e in msp.query("MTEXT")] +
                  [layer.dxf.name for layer in doc.layers])


def edit(doc, kind, codec):
    msp = doc.modelspace()
    if kind == "move":
        msp.query("LINE").first.translate(0.5, 0.25, 0)
    else:
        msp.query("TEXT").first.dxf.text = NEW_TEXT[codec]


def check(run, fixture, codec, kind, work):
    a, b = os.path.join(work, "A.dxf"), os.path.join(work, "B.dxf")
    ezdxf.readfile(fixture).saveas(a)
    doc = ezdxf.readfile(a)
    edit(doc, kind, codec)
    doc.saveas(b)
    code, output = run("roundtrip", a, b, work)
    if code != 0 or "equal, cell by cell" not in output:
        return "exit %d\n        %s" % (code, "\n        ".join(output.splitlines()[-10:]))
    merged = os.path.join(work, "merged.dxf")
    with open(merged, "rb") as f:
        data = f.read()
    expected = texts(ezdxf.readfile(b))
    for text in expected:
        if text.encode(codec or "utf-8") not in data:
            return "%r is not in the merged file in %s" % (text, codec or "UTF-8")
        if codec and not text.isascii() and text.encode("utf-8") in data:
            return "%r is in the merged file as UTF-8" % text
    if texts(ezdxf.readfile(merged)) != expected:
        return "ezdxf reads other texts: %r" % texts(ezdxf.readfile(merged))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    exe = os.path.join(args.build_dir, "demo", "korvane-demo.exe")
    env = dict(os.environ, KV_BUILD_DIR=args.build_dir)

    def run(*argv):
        proc = subprocess.run([os.path.join(args.source_dir, "tools", "wine-run"), exe] +
                              [winpath(x) if os.sep in x else x for x in argv], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=600)
        return proc.returncode, proc.stdout + proc.stderr

    fixtures = test_data(args.source_dir, "tests", "fixtures", "dxfout")
    failed = 0
    with tempfile.TemporaryDirectory() as temp:
        for i, (name, codec) in enumerate(DRAWINGS):
            for kind in ("move", "retext"):
                work = os.path.join(temp, "%d-%s" % (i, kind))
                os.makedirs(work)
                problem = check(run, os.path.join(fixtures, name), codec, kind, work)
                print("%s %s %s%s" % ("FAIL" if problem else "OK  ", name, kind, ": " + problem if problem else ""))
                sys.stdout.flush()
                failed += bool(problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
