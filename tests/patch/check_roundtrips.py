#!/usr/bin/python3
"""Round trips of patches that AutoCAD-like edits make hard, through korvane-demo under Wine: the
drawings are made afresh by python3-ezdxf (with the versions' loading and saving rules), and for each
pair (A, B) the patch A->B merged into A must read back cell by cell as B with the status "success":

- layer:          a new layer with the extension dictionary and reconciliation record AutoCAD gives it
- dimstyle:       a dimension style's text style changed
- dimstyle-purge: the same, with the old text style purged
- release:        the same drawing saved as R2018 (A) and as R2004 (B), whose code page holds the
                  base's "77° Öffnung"
- material:       a layer given a new material (filed under its housekeeping dictionary, which gains
                  the entry)
- entity-material: a new circle with a new material of its own
- mleaderstyle:   a new multileader style used by a new multileader
- mleaderstyle-replace: that style deleted and made anew under its name, the multileader moved to it
- mlinestyle:     a new multiline style used by a new multiline
- text-tab:       a text whose value holds a tab and a backslash
- mleaderstyle-text: the standard multileader style moved to another text style
- mleaderstyle-purge: the standard multileader style and the dimension style moved from text style
                  OLD to NEW and OLD purged
- group-new:      a new named group of five new lines (each given the reactor AutoCAD gives members)
- group-remove:   two members of every three taken out of a group of 300 lines (and their reactors)
- group-delete:   a group deleted, its members kept
- sequences:      two vertices put in the middle of a 3-D polyline's and its first deleted, and an
                  attribute put between a block reference's two (each new row owned by its polyline
                  or block reference, as AutoCAD writes them)

and a drawing saved again without an edit gives a patch of no change:

- saved-twice:    ezdxf's uncommon.dxf (groups, styles, multileaders, proxy graphics) saved twice

and a drawing saved in a later release keeps its multileaders' graphics whole:

- release-2018:   uncommon.dxf saved as R2004, then as R2018 with one text more (the size of the
                  graphics moves from the first 92 to 160)

Three-way: two users add different multileader styles (each with a multileader) under the same
dictionary (also two styles of one name, which the two patches give the same new handle); C's work
merged into B must either bring both styles with their entries or stop at a hard conflict mark on the
dictionary, never lose one silently.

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
from ezdxf.math import Vec2  # noqa: E402
from ezdxf.render import mleader  # noqa: E402


def base(path, edit=None):
    doc = mv.ezdxf.new("R2018")
    doc.layers.add("WALLS", color=7)
    doc.styles.add("OLD", font="romans.shx")
    doc.styles.add("NEW", font="simplex.shx")
    doc.dimstyles.new("PLAN").dxf.dimtxsty = "OLD"
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "WALLS"})
    msp.add_linear_dim(base=(0, 2), p1=(0, 0), p2=(10, 0), dimstyle="PLAN").render()
    msp.add_mtext("\\A1;77° Öffnung", dxfattribs={"insert": (0, 4)})
    if edit:
        edit(doc)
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


def entity_material(doc):
    material = doc.materials.new("STEEL")
    doc.modelspace().add_circle((4, 4), 1, dxfattribs={"material_handle": material.dxf.handle})


def add_mleader(doc, style, text, target, insert):
    leader = doc.modelspace().add_multileader_mtext(style)
    leader.set_content(text)
    leader.add_leader_line(mleader.ConnectionSide.left, [Vec2(target)])
    leader.build(insert=Vec2(insert))


def new_mleaderstyle(doc, name="CALLOUT", height=0.5, text="Door"):
    style = doc.mleader_styles.new(name)
    style.dxf.char_height = height
    style.dxf.text_style_handle = doc.styles.get("NEW").dxf.handle
    add_mleader(doc, name, text, (5, 5), (8, 6))


def new_mlinestyle(doc):
    style = doc.mline_styles.new("DOUBLE")
    style.elements.append(0.5, 1)
    style.elements.append(-0.5, 3)
    doc.modelspace().add_mline([(0, 5), (10, 5)], dxfattribs={"style_name": "DOUBLE"})


def text_with_tab(doc):
    doc.modelspace().add_text("tab\tand backslash \\ here", dxfattribs={"insert": (2, 10), "height": 0.2})


def mleaderstyle_on_old(doc):
    doc.mleader_styles.get("Standard").dxf.text_style_handle = doc.styles.get("OLD").dxf.handle


def mleaderstyle_purge(doc):
    doc.mleader_styles.get("Standard").dxf.text_style_handle = doc.styles.get("NEW").dxf.handle
    purge_old_style(doc)


def mleaderstyle_text(doc):
    doc.mleader_styles.get("Standard").dxf.text_style_handle = doc.styles.get("NEW").dxf.handle


def join_group(doc, name, entities):
    """A named group of the entities, each given the reactor AutoCAD gives a group's members."""
    group = doc.groups.new(name, description="kept together")
    group.set_data(entities)
    for entity in entities:
        entity.append_reactor_handle(group.dxf.handle)


def lines(doc, count, y):
    return [doc.modelspace().add_line((i, y), (i, y + 1)) for i in range(count)]


def new_group(doc):
    join_group(doc, "DOORS", lines(doc, 5, 30))


def grouped(doc):
    join_group(doc, "ROW", lines(doc, 300, 20))


def leave_group(group, entities):
    for entity in entities:
        entity.discard_reactor_handle(group.dxf.handle)


def remove_members(doc):
    group = doc.groups.get("ROW")
    members = list(group)
    leave_group(group, [e for i, e in enumerate(members) if i % 3])
    group.set_data([e for i, e in enumerate(members) if not i % 3])


def delete_group(doc):
    group = doc.groups.get("ROW")
    leave_group(group, list(group))
    doc.groups.delete("ROW")


def sequences(doc):
    doc.modelspace().add_polyline3d([(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    block = doc.blocks.new("TAG")
    for i, tag in enumerate("ABC"):
        block.add_attdef(tag, (0, i))
    insert = doc.modelspace().add_blockref("TAG", (5, 5))
    insert.add_attrib("A", "1", (0, 0))
    insert.add_attrib("C", "3", (0, 2))


def insert_into_sequences(doc):
    polyline = doc.modelspace().query("POLYLINE")[0]
    polyline.insert_vertices(2, [(1.5, 0, 0), (1.7, 0, 0)])
    for vertex in polyline.vertices:
        vertex.dxf.owner = polyline.dxf.handle
    first = polyline.vertices[0]
    polyline.vertices.remove(first)
    doc.entitydb.delete_entity(first)
    insert = doc.modelspace().query("INSERT")[0]
    attrib = insert.add_attrib("B", "2", (0, 1))
    insert.attribs.remove(attrib)
    insert.attribs.insert(1, attrib)
    attrib.dxf.owner = insert.dxf.handle


def release_2018_text(doc):
    doc.dxfversion = "R2018"
    doc.modelspace().add_text("Revised", dxfattribs={"insert": (0, -5)})


def replace_mleaderstyle(doc):
    doc.mleader_styles.delete("CALLOUT")
    style = doc.mleader_styles.new("CALLOUT")
    style.dxf.char_height = 0.9
    style.dxf.text_style_handle = doc.styles.get("NEW").dxf.handle
    for leader in doc.modelspace().query("MULTILEADER"):
        leader.dxf.style_handle = style.dxf.handle


# Name, edit of the base, edit of B, and for a patch that cannot apply the message that says why.
CASES = [
    ("layer", None, new_layer, None),
    ("dimstyle", None, text_style, None),
    ("dimstyle-purge", None, purge_old_style, None),
    ("release", None, release_2004, None),
    ("material", None, new_material, None),
    ("entity-material", None, entity_material, None),
    ("mleaderstyle", None, new_mleaderstyle, None),
    ("mleaderstyle-replace", new_mleaderstyle, replace_mleaderstyle, None),
    ("mlinestyle", None, new_mlinestyle, None),
    ("text-tab", None, text_with_tab, None),
    ("mleaderstyle-text", None, mleaderstyle_text, None),
    ("mleaderstyle-purge", mleaderstyle_on_old, mleaderstyle_purge, None),
    ("group-new", None, new_group, None),
    ("group-remove", grouped, remove_members, None),
    ("group-delete", grouped, delete_group, None),
    ("sequences", sequences, insert_into_sequences, None),
]


UNCOMMON = os.path.join("ezdxf", "examples_dxf", "uncommon.dxf")


def sample(samples, path, release=None):
    doc = mv.load(os.path.join(samples, UNCOMMON))
    if release:
        doc.dxfversion = release
    mv.save(doc, path)


# Name, release A is saved as, edit of B (None: B is A saved again, and the patch must change nothing).
SAMPLE_CASES = [
    ("saved-twice", None, None),
    ("release-2018", "R2004", release_2018_text),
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


def changes(patch):
    with open(patch, encoding="utf-8-sig") as f:
        for line in f:
            if line.startswith("; ") and " changes\t" in line:
                return int(line[2:].split(" ", 1)[0])
    return None


def check(build_dir, source_dir, root, name, base_edit, edit, reason):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    a, b = os.path.join(folder, "A.dxf"), os.path.join(folder, "B.dxf")
    base(a, base_edit)
    mv.version(a, b, edit)
    return check_pair(build_dir, source_dir, folder, a, b, reason)


def check_sample(build_dir, source_dir, root, samples, name, release, edit):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    a, b = os.path.join(folder, "A.dxf"), os.path.join(folder, "B.dxf")
    sample(samples, a, release)
    mv.version(a, b, *([edit] if edit else []))
    problem = check_pair(build_dir, source_dir, folder, a, b, None)
    if problem is None and edit is None and changes(os.path.join(folder, "A-B.dwp")) != 0:
        return "a drawing saved again gives a patch of %s changes" % changes(os.path.join(folder, "A-B.dwp"))
    return problem


def check_pair(build_dir, source_dir, folder, a, b, reason):
    code, output = run(build_dir, source_dir, "roundtrip", a, b, folder)
    patch = os.path.join(folder, "A-B.dwp")
    found = status(patch) if os.path.exists(patch) else None
    if reason is None:
        if code != 0 or "equal, cell by cell" not in output or found != "; status:success":
            return "expected a clean round trip, got %s, exit %d:\n%s" % (found, code, output[-1500:])
        if "| Reading drawing" in output:
            return "progress lines in a pipe's output:\n%s" % output[-1500:]
    elif (code == 0 or found is None or not found.startswith("; status:incompatible")
          or "cannot be merged into its own base" not in output or reason not in output):
        return "expected the patch to say it cannot apply and the merge to refuse, got %s, exit %d:\n%s" % (
            found, code, output[-1500:])
    return None


def styles_of(path):
    """The multileader styles a drawing's dictionary names, and the style name of each multileader."""
    doc = mv.ezdxf.readfile(path)
    names = {handle: name for name, handle in
             ((n, e.dxf.handle) for n, e in doc.rootdict["ACAD_MLEADERSTYLE"].items())}
    return sorted(names.values()), sorted(names.get(e.dxf.style_handle, "?" + e.dxf.style_handle)
                                          for e in doc.modelspace().query("MULTILEADER"))


def check_styles_threeway(build_dir, source_dir, root, name, c_style):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    a, b, c = (os.path.join(folder, n + ".dxf") for n in "ABC")
    base(a)
    mv.version(a, b, new_mleaderstyle)
    mv.version(a, c, lambda doc: new_mleaderstyle(doc, c_style, 0.35, "Window"))
    code, output = run(build_dir, source_dir, "threeway", a, b, c, folder)
    merged = os.path.join(folder, "merged.dxf")
    if code == 0 and os.path.exists(merged):
        names, leaders = styles_of(merged)
        expected = sorted(styles_of(a)[0] + ["CALLOUT", c_style])
        if names == expected and leaders == sorted(["CALLOUT", c_style]):
            return None
        return "the merged drawing names the styles %s and its multileaders use %s" % (names, leaders)
    dictionary = mv.ezdxf.readfile(a).rootdict["ACAD_MLEADERSTYLE"].dxf.handle
    if any(line.startswith("    ; (xxx") and line.split(") ", 1)[-1].startswith(dictionary + "\t")
           for line in output.splitlines()):
        return None
    return "neither a merged drawing nor a hard conflict on the dictionary, exit %d:\n%s" % (code, output[-1500:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for name, base_edit, edit, reason in CASES:
            problem = check(args.build_dir, args.source_dir, root, name, base_edit, edit, reason)
            print("%-20s %s" % (name, "ok" if problem is None else "FAILED: " + problem))
            failures += problem is not None
        samples = os.path.join(os.path.dirname(os.path.abspath(args.source_dir)), "shared", "dxf-samples")
        for name, release, edit in SAMPLE_CASES:
            problem = check_sample(args.build_dir, args.source_dir, root, samples, name, release, edit)
            print("%-20s %s" % (name, "ok" if problem is None else "FAILED: " + problem))
            failures += problem is not None
        for name, c_style in (("styles-threeway", "NOTE"), ("same-style-threeway", "CALLOUT")):
            problem = check_styles_threeway(args.build_dir, args.source_dir, root, name, c_style)
            print("%-20s %s" % (name, "ok" if problem is None else "FAILED: " + problem))
            failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
