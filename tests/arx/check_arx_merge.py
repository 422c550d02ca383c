#!/usr/bin/python3
"""The plug-in's merge inside the AutoCAD stand-in, driven by script files as a user drives AutoCAD:

- -KVMERGE of a patch the engine made (korvane-demo patch) of one kind of edit of the project's
  plan (add, move, recolour, delete, a new layer, a redefined block): the drawing the console then
  writes equals the engine's own merge of the same patch (korvane-demo merge) object by object and
  is clean in python3-ezdxf's audit;
- one UNDO takes a whole merge back; an associative hatch keeps its boundary made by the same merge;
- a dry run lists what it would do and changes nothing; Entities only leaves a new layer out;
  Select reports the appended entities as selected; Update or Delete alone run that pass only;
- a delete that AutoCAD refuses (the current layer) prints its own line and is counted as rejected,
  and so does one of an object the drawing no longer has;
- the same patch merged twice appends nothing the second time, neither its new objects nor the
  entities it added to an existing block;
- importing a patch that adds entities to a block into an unrelated drawing reports them as
  orphans and keeps the drawing's own objects;
- the patch prompt refuses a name longer than a path may be, and keeps the last patch as its default.
Exits 1 on any failure."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "mainroad"))
from check_versions import Runner, run_program, winpath  # noqa: E402
import compare_drawings  # noqa: E402

RELEASE = 26
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


class Console:
    """accoreconsole of the stand-in on a drawing and a script that loads the plug-in first."""

    def __init__(self, build_dir, source_dir):
        self.exe = os.path.join(build_dir, "acad-standin", "R%d" % RELEASE, "accoreconsole.exe")
        self.arx = os.path.join(build_dir, "bin", "korvane%d.arx" % RELEASE)
        self.wine_run = os.path.join(source_dir, "tools", "wine-run")
        self.env = dict(os.environ, KV_BUILD_DIR=build_dir)

    def run(self, drawing, lines, folder):
        script = os.path.join(folder, "run.scr")
        body = ['(arxload "%s")' % winpath(self.arx).replace("\\", "/")] + lines + ["QUIT"]
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(body) + "\n")
        return run_program([self.wine_run, self.exe, "/i", winpath(drawing), "/s", winpath(script)], self.env,
                           600)[1]


def dxfout(path):
    return ["DXFOUT", winpath(path), "_V", "2018", "16"]


def merge(console, drawing, patch, answers, out, folder):
    return console.run(drawing, ["-KVMERGE", winpath(patch)] + answers + dxfout(out), folder)


def number_or_text(value):
    try:
        return float(value)
    except ValueError:
        return value


def without_handle(obj):
    return tuple((c, number_or_text(v)) for c, v in obj if c != 5)


def differences(merged, expected, by_content=False):
    """The handles of the objects that differ (by_content: the objects, whatever their handles, since
    an entity moved into a block is a copy with a handle of its own) and the audit's findings."""
    got, _ = compare_drawings.objects(merged)
    want, _ = compare_drawings.objects(expected)
    if by_content:
        from collections import Counter
        extra = Counter(map(without_handle, got.values()))
        extra.subtract(Counter(map(without_handle, want.values())))
        found = [str(obj[0]) for obj, n in extra.items() if n != 0]
    else:
        found = [h for h in sorted(set(got) | set(want)) if h not in got or h not in want
                 or not compare_drawings.same(got[h], want[h])]
    import ezdxf
    audit = ezdxf.readfile(merged).audit()
    return found + ["audit: " + e.message for e in audit.errors]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    args.build_dir, args.source_dir = os.path.abspath(args.build_dir), os.path.abspath(args.source_dir)
    demo = Runner(args.build_dir, args.source_dir)
    demo.start_wine()
    console = Console(args.build_dir, args.source_dir)
    work = tempfile.mkdtemp(prefix="arxmerge")
    versions = os.path.join(work, "versions")
    subprocess.run(["/usr/bin/python3", os.path.join(args.source_dir, "tests", "fixtures", "versions",
                                                     "make_versions.py"), versions], check=True,
                   stdout=subprocess.DEVNULL)
    plan = os.path.join(versions, "plan")
    base = os.path.join(plan, "A.dxf")

    patches = {}
    for kind in ("add", "move", "recolour", "delete", "layer", "block"):
        patch = os.path.join(work, kind + ".dwp")
        code, text = demo("patch", base, os.path.join(plan, kind + ".dxf"), patch)
        check(code == 0, "engine patch %s %s" % (kind, "" if code == 0 else text[-300:]))
        expected = os.path.join(work, kind + "-engine.dxf")
        code, text = demo("merge", base, patch, expected)
        check(code == 0, "engine merge %s" % kind)
        patches[kind] = (patch, expected)

    # Merge: the console's drawing equals the engine's merge.
    for kind, (patch, expected) in patches.items():
        out = os.path.join(work, kind + "-arx.dxf")
        log = merge(console, base, patch, ["M"], out, work)
        found = differences(out, expected, kind == "block") if os.path.exists(out) else ["no drawing written"]
        if found:
            print(log[-1500:])
        check(not found, "-KVMERGE %s equals the engine's merge %s" % (kind, found[:3]))
        check("Rejected" not in log and "Cannot" not in log, "-KVMERGE %s rejects nothing" % kind)

    # References between objects the merge makes are kept: an associative hatch and its boundary.
    import ezdxf
    sys.path.insert(0, os.path.join(args.source_dir, "tests", "fixtures", "versions"))
    import make_versions as mv  # the versions' own loading and saving rules
    hatched = os.path.join(work, "hatch.dxf")
    doc = mv.load(base)
    boundary = doc.modelspace().add_lwpolyline([(20, 20), (24, 20), (24, 23)], close=True)
    hatch = doc.modelspace().add_hatch(color=3)
    hatch.associate(hatch.paths.add_polyline_path([(20, 20), (24, 20), (24, 23)], is_closed=True), [boundary])
    mv.save(doc, hatched)
    patch, expected = os.path.join(work, "hatch.dwp"), os.path.join(work, "hatch-engine.dxf")
    demo("patch", base, hatched, patch)
    demo("merge", base, patch, expected)
    out = os.path.join(work, "hatch-arx.dxf")
    log = merge(console, base, patch, ["M"], out, work)
    merged = ezdxf.readfile(out)
    links = [h for e in merged.modelspace().query("HATCH") for p in e.paths for h in p.source_boundary_objects]
    check(links == [boundary.dxf.handle], "the hatch keeps its boundary made in the same merge: %s" % links)
    check(not differences(out, expected) and "references cleared" not in log, "hatch merge equals the engine's")

    # A dry run lists and changes nothing.
    unchanged = os.path.join(work, "unchanged.dxf")
    console.run(base, dxfout(unchanged), work)
    for kind, word in (("add", "Append"), ("move", "Update"), ("delete", "Delete")):
        out = os.path.join(work, kind + "-dry.dxf")
        log = merge(console, base, patches[kind][0], ["R", "M"], out, work)
        check("(dry run)" in log and ") %s" % word in log, "dry run of %s lists %s" % (kind, word))
        check(not differences(out, unchanged), "dry run of %s changes nothing" % kind)

    # One UNDO takes a whole merge back.
    for kind in ("add", "move", "delete", "block"):
        out = os.path.join(work, kind + "-undone.dxf")
        log = console.run(base, ["-KVMERGE", winpath(patches[kind][0]), "M", "_.UNDO", "1"] + dxfout(out), work)
        check(os.path.exists(out) and not differences(out, unchanged), "one UNDO takes the %s merge back" % kind)
        # Written out first (the held changes go into the text), then an empty UNDO group: two UNDO
        # steps still reach the drawing as it was.
        merged, out = (os.path.join(work, kind + suffix + ".dxf") for suffix in ("-written", "-undone2"))
        empty = ["_.UNDO", "_BEGIN", "_.UNDO", "_END"]
        console.run(base, ["-KVMERGE", winpath(patches[kind][0]), "M"] + dxfout(merged) + empty + ["_.UNDO", "2"] +
                    dxfout(out), work)
        check(os.path.exists(merged) and differences(merged, unchanged), "the %s merge was written out" % kind)
        check(os.path.exists(out) and not differences(out, unchanged),
              "two UNDO steps take the written %s merge and an empty group back" % kind)

    # Entities only: the new layer is not made.
    out = os.path.join(work, "layer-entities.dxf")
    log = merge(console, base, patches["layer"][0], ["E", "M"], out, work)
    check("ADDED_LAYER" not in open(out, encoding="utf-8-sig").read(), "entities only leaves the layer out")
    check("\nAppended 0 objects (1 existing)" in log, "entities only counts the layer as ignored: " + log[-300:])

    # A delete AutoCAD refuses prints its own line and is counted: the patch removes the layer that
    # is current in the drawing; where another layer is current the same patch deletes it.
    current, removed = os.path.join(work, "layer-current.dxf"), os.path.join(work, "layer-removed.dxf")
    doc = mv.load(os.path.join(plan, "layer.dxf"))
    doc.header["$CLAYER"] = "ADDED_LAYER"
    mv.save(doc, current)
    doc.header["$CLAYER"] = "0"
    doc.layers.remove("ADDED_LAYER")
    mv.save(doc, removed)
    patch = os.path.join(work, "layer-removed.dwp")
    code, text = demo("patch", current, removed, patch)
    check(code == 0, "engine patch that removes the layer " + ("" if code == 0 else text[-300:]))
    for drawing, said, kept in ((current, "Delete 0 objects (1 rejected).", True),
                                (os.path.join(plan, "layer.dxf"), "Delete 1 objects.", False)):
        out = os.path.join(work, "layer-removed-%s-arx.dxf" % ("kept" if kept else "deleted"))
        log = merge(console, drawing, patch, ["M"], out, work)
        rejected = [line for line in log.splitlines() if ") Rejected: " in line]
        check(said in log and bool(rejected) == kept and ("ADDED_LAYER" in rejected[0] if rejected else True),
              "layer removal into %s: %s %s" % (os.path.basename(drawing), said, log[-400:]))
        check(("ADDED_LAYER" in open(out, encoding="utf-8-sig").read()) == kept,
              "the layer is %s" % ("kept" if kept else "deleted"))

    # A delete of an object the drawing no longer has (the same patch merged twice in one session)
    # prints its own line and is counted as rejected; the merge goes on when told to.
    out = os.path.join(work, "delete-twice.dxf")
    log = console.run(base, ["-KVMERGE", winpath(patches["delete"][0]), "M",
                             "-KVMERGE", winpath(patches["delete"][0]), "M", "A"] + dxfout(out), work)
    second = log[log.find("Delete 1 objects."):]
    check("Delete 1 objects." in log and " not found" in second and "Delete 0 objects (1 rejected)." in second,
          "a delete of a missing object is reported and counted: " + log[-400:])
    check(os.path.exists(out) and not differences(out, patches["delete"][1]), "the second delete changes nothing more")

    # The same patch merged twice: the second merge appends nothing, also not the entities it moved into
    # an existing block (there under handles of their own).
    for kind in ("add", "block"):
        out = os.path.join(work, kind + "-twice.dxf")
        log = console.run(base, ["-KVMERGE", winpath(patches[kind][0]), "M", "-KVMERGE", "", "M", "All"] + dxfout(out),
                          work)
        summaries = [line for line in log[log.rfind("Appending"):].splitlines() if line.startswith("Appended ")]
        check(summaries and summaries[-1].startswith("Appended 0 objects ("),
              "the second %s merge appends nothing: %s" % (kind, summaries))
        found = differences(out, patches[kind][1], kind == "block") if os.path.exists(out) else ["no drawing"]
        check(not found, "the %s patch merged twice equals the engine's merge %s" % (kind, found[:3]))

    # Select: the appended entities are selected.
    out = os.path.join(work, "add-select.dxf")
    log = merge(console, base, patches["add"][0], ["S", "M"], out, work)
    check("(3 selected)" in log and "3 entities added to the [Previous] selection set." in log,
          "select reports the appended entities")

    # One pass alone: Update runs no append or delete pass.
    out = os.path.join(work, "move-update.dxf")
    log = merge(console, base, patches["move"][0], ["U"], out, work)
    check("Updating" in log and "Appending" not in log and "Deleting" not in log, "update alone")
    check(not differences(out, patches["move"][1]), "update alone merges the move")

    # Import into an unrelated drawing: entities added to an existing block are orphans.
    other = os.path.join(work, "other.dxf")
    doc = ezdxf.new("R2018")
    doc.modelspace().add_line((0, 0), (5, 5))
    doc.saveas(other)
    out = os.path.join(work, "other-import.dxf")
    log = merge(console, other, patches["block"][0], ["I", "All"], out, work)
    check("Orphan(blocks/door)" in log, "import reports orphans: " + log[-400:])
    out = os.path.join(work, "other-layer.dxf")
    log = merge(console, other, patches["layer"][0], ["I"], out, work)
    check("Appended 1 objects (pass 3 of 3) (2 references cleared)." in log,
          "import counts the references it clears: " + log[-300:])
    check(not [e for e in ezdxf.readfile(out).audit().errors], "imported drawing is clean")

    # The prompt: an over-long name is refused; an empty answer takes the last patch.
    log = console.run(base, ["-KVMERGE", "Z:\\" + "x" * 300 + ".dwp"], work)
    check("longer than 259 characters" in log and "Merging from" not in log,
          "over-long patch name refused: " + log[-300:])
    log = console.run(base, ["-KVMERGE", winpath(patches["add"][0]), "R", "M", "-KVMERGE", "", "R", "M"], work)
    check(log.count("Merging from DWP drawing patch: " + winpath(patches["add"][0])) == 2 and
          "<%s>" % winpath(patches["add"][0]) in log, "the last patch is the default")
    log = console.run(base, ["-KVMERGE", winpath(patches["add"][0]), "Q", "R", "S", "M"], work)
    check("Invalid option keyword." in log and "[Import/Merge/Update/Delete/Entities] <Merge>" in log,
          "option prompt drops the options taken")

    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
