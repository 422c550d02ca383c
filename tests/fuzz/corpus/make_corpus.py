#!/usr/bin/python3
"""Remakes the fuzz check's patch seeds (run with the system python3 that has ezdxf, from the
project's root, with a build present):

    tests/fuzz/corpus/make_corpus.py BASE.dxf

BASE.dxf is the demonstration's drawing (shared/fuzz-repro/base-demo-A.dxf). Each edit below is
applied to a copy of it, and korvane-demo makes the patch from BASE to the copy: demo-<edit>.dwp.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures", "versions"))
import make_versions as mv  # noqa: E402  (the versions' loading, saving and edits)


def texts(doc):
    """Multi-line and bracketed texts: MTEXT paragraphs and a text that looks escaped."""
    msp = doc.modelspace()
    msp.add_mtext("first line\\Psecond line\\P[5B]bracketed[5D]", dxfattribs={"insert": (2, 9), "char_height": 0.25})
    msp.add_text("tab\tand backslash \\ here", dxfattribs={"insert": (2, 10), "height": 0.2})


def properties(doc):
    mv.edit_recolour(doc, 1)
    mv.edit_move(doc, 2)
    doc.header["$LTSCALE"] = 2.5


def dimstyle(doc):
    """A dimension style's text height: an update record whose type note tells its group 5 from a handle."""
    doc.dimstyles.get("Standard").dxf.dimtxt = 3.5


EDITS = {
    "dimstyle": (dimstyle,),
    "add-delete": (mv.edit_add, mv.edit_delete),
    "properties": (properties,),
    "tables-blocks": (mv.edit_layer, mv.edit_block),
    "texts": (texts,),
}


def main():
    base = os.path.abspath(sys.argv[1])
    demo = os.path.join(ROOT, "build", "demo", "korvane-demo.exe")
    with tempfile.TemporaryDirectory() as work:
        for name, edits in EDITS.items():
            doc = mv.load(base)
            for edit in edits:
                edit(doc)
            edited = os.path.join(work, name + ".dxf")
            mv.save(doc, edited)
            out = os.path.join(HERE, "demo-%s.dwp" % name)
            subprocess.run([os.path.join(ROOT, "tools", "wine-run"), demo, "patch", base, edited, out], check=True,
                           stdout=subprocess.DEVNULL)
            print("wrote", os.path.relpath(out, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
