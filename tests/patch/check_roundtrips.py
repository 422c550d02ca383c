#!/usr/bin/python3
"""Round trips of patches that AutoCAD-like edits make hard, through korvane-demo under Wine: the
drawings are made afresh by python3-ezdxf (with the versions' loading and saving rules), and for each
pair (A, B) the patch A->B merged into A must read back cell by cell as B with the status "success":

- layer:          a new layer with the extension dictionary and reconciliation record AutoCAD gives it
- dimstyle:       a dimension style's text style changed
- dimstyle-purge: the same, with the old text style purged
- release:        the same drawing saved as R2018 (A) and as R2004 (B)

and a patch that its own base cannot take must say so when it is made and be refused by the merge:

- material:       a layer given a new material (the material is filed under its housekeeping dictionary)

Exits 1 on any failure.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures", "versions"))
import make_versions as mv  # noqa: E402  (loading and saving rules of drawing versions)


def base(path):
    doc = mv.ezdxf.new("R2018")
    doc.layers.add("WALLS", color=7)
    doc.styles.add("OLD", font="romans.shx")
    doc.styles.add("NEW", font="simplex.shx")
    doc.dimstyles.new("PLAN").dxf.dimtxsty = "OLD"
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "WALLS"})
    msp.add_linear_dim(base=(0, 2), p1=(0, 0), p2=(10, 0), dimstyle="PLAN").render()
    mv.save(doc, path)


def new_layer(doc):
    layer = doc.layers.add("REVIEW", color=3)
    record = layer.new_extension_dict().add_xrecord("ADSK_XREC_LAYER_RECONCILED")
    record.reset([(290, 1)])
    doc.modelspace().add_circle((3, 3), 1, dxfattribs={"layer": "REVIEW"})


def text_style(doc):
    doc.dimstyles.get("PLAN").dxf.dimtxsty = "NEW"


def purge_old_style(doc):
    text_style(doc)
    doc.styles.remove("OLD")


def release_2004(doc):
    doc.dxfversion = "R2004"


def new_material(doc):
    doc.layers.get("WALLS").dxf.material_handle = doc.materials.new("BRICK").dxf.handle


CASES = [
    ("layer", new_layer, True),
    ("dimstyle", text_style, True),
    ("dimstyle-purge", purge_old_style, True),
    ("release", release_2004, True),
    ("material", new_material, False),
]


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(build_dir, source_dir, *args):
    proc = subprocess.run([os.path.join(source_dir, "tools", "wine-run"), os.path.join(build_dir, "demo",
                                                                                         "korvane-demo.exe")]
                          + [winpath(a) if os.sep in a else a for a in args], env=dict(os.environ, KV_BUILD_DIR=build_dir),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace", timeout=600)
    return proc.returncode, proc.stdout + proc.stderr


def status(patch):
    with open(patch, encoding="utf-8-sig") as f:
        for line in f:
            if line.startswith("; status:"):
                return line.rstrip("\r\n")
    return None


def check(build_dir, source_dir, root, name, edit, applies):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    a, b = os.path.join(folder, "A.dxf"), os.path.join(folder, "B.dxf")
    base(a)
    mv.version(a, b, edit)
    code, output = run(build_dir, source_dir, "roundtrip", a, b, folder)
    patch = os.path.join(folder, "A-B.dwp")
    found = status(patch) if os.path.exists(patch) else None
    if applies:
        if code != 0 or "equal, cell by cell" not in output or found != "; status:success":
            return "expected a clean round trip, got %s, exit %d:\n%s" % (found, code, output[-1500:])
    elif (code == 0 or found is None or not found.startswith("; status:incompatible")
          or "cannot be merged into its own base" not in output or "group 347 points to" not in output):
        return "expected the patch to say it cannot apply and the merge to refuse, got %s, exit %d:\n%s" % (
            found, code, output[-1500:])
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for name, edit, applies in CASES:
            problem = check(args.build_dir, args.source_dir, root, name, edit, applies)
            print("%-16s %s" % (name, "ok" if problem is None else "FAILED: " + problem))
            failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
