#!/usr/bin/python3
"""Drawings travel DWG -> DXF -> snapshot -> patch -> merge -> DXF -> DWG through every conversion
route, against the AutoCAD stand-ins installed in the Wine prefix (tools/acad-standin, the ctest
fixture "acadstandin"), run through korvane-demo:

- the project's floor plan and two users' edits of it (tools/demo/make_demo.py, python3-ezdxf) are
  saved as stand-in DWG drawings through the route (dxfin) and exported again (dxfout): each export
  equals its source cell by cell but for its handle seed, which an AutoCAD session raises (two
  handles when it opens a drawing, one for the DXF write); where the route learns the drawing's
  handle seed (the core console's -HANDSEED line, the drawing database library) it is the seed
  before the write, one below the $HANDSEED of the export;
- the three-way merge of the two users' exports, saved as DWG through the route and exported again,
  equals the expected drawing cell by cell and loads in python3-ezdxf;
- a three-way merge given the DWG drawings themselves passes the merge's handle-seed rule, writes
  the merged DWG, and its export equals the expected drawing;
- the converter and IntelliCAD routes, which only export, give the drawing back cell by cell (the
  IntelliCAD route in the 2013 format, as the engine asks a program of no known AutoCAD release);
- a drawing the route cannot open (random bytes, a truncated drawing) fails the export with the
  program's reason and leaves no DXF; a DXF the route cannot read fails the import and leaves the
  drawing and its backup as they were, run after run.
Each route works in a folder whose name holds Latin with diacritics, Cyrillic and CJK.
With --route, only that route's check runs (ctest runs each route as a test of its own). The
engine's conversion polls once a second and pauses seconds for AutoCAD to start and end; the
stand-ins start at once, so the runs poll four times a second (the engine's counts of polls stay).
Exits 1 on any failure.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "mainroad"))
from check_versions import Runner  # noqa: E402  (korvane-demo under Wine)

# The routes that write DWG drawings, and the ones that only export them.
FULL_ROUTES = ("console", "acad", "dbx")
EXPORT_ROUTES = ("oda", "icad")


def seed_of(output):
    for line in output.splitlines():
        if line.startswith("Handle seed of the drawing: "):
            return int(line.split(": ", 1)[1], 16)
    return None


def seed_raised_only(run, source_dxf, exported):
    """The export equals its source cell by cell, its handle seed raised by the sessions."""
    code, out = run("compare", source_dxf, exported)
    if code != 0:
        return out[-800:]
    before = int(ezdxf.readfile(source_dxf).header["$HANDSEED"], 16)
    after = int(ezdxf.readfile(exported).header["$HANDSEED"], 16)
    if "Handle seed: $HANDSEED " not in out:
        return "compare did not tell the seeds: " + out[-400:]
    return "" if after > before else "the export's seed %X is not above its source's %X" % (after, before)


# What a failed export says where the program gave its reason (IntelliCAD gives none the engine can
# read: its end without the DXF is the reason).
REASONS = {"icad": "ended (exit code"}


def check_unreadable_drawings(run, work, route, good):
    """Exports of drawings the route cannot open fail with a reason and write no DXF."""
    with open(good, "rb") as f:
        data = f.read()
    for name, content in (("noise", os.urandom(4096)), ("truncated", data[:len(data) // 2])):
        dwg, dxf = os.path.join(work, name + ".dwg"), os.path.join(work, name + ".dxf")
        with open(dwg, "wb") as f:
            f.write(content)
        code, out = run("--cad", route, "dwgout", dwg, dxf)
        if code == 0 or os.path.exists(dxf):
            return "dwgout of a %s drawing: exit %d, DXF %s: %s" % (name, code, os.path.exists(dxf), out[-800:])
        if REASONS.get(route, "Cannot read drawing: ") not in out or "Cancelled." in out:
            return "dwgout of a %s drawing gave no reason: %s" % (name, out[-800:])
    return ""


def check_failed_import_keeps_drawing(run, work, route, good):
    """A DXF the route cannot read, imported over a drawing twice: the drawing and its backup stay."""
    dwg, backup = os.path.join(work, "kept.dwg"), os.path.join(work, "kept.kv.bak")
    with open(good, "rb") as f:
        data = f.read()
    with open(dwg, "wb") as f:
        f.write(data)
    with open(backup, "wb") as f:
        f.write(b"the older backup")
    bad = os.path.join(work, "bad.dxf")
    with open(bad, "w") as f:
        f.write("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n999999\nnot a group\n  0\nEOF\n")
    for attempt in (1, 2):
        code, out = run("--cad", route, "dwgin", bad, dwg)
        if code == 0:
            return "dwgin of a bad DXF (run %d) succeeded: %s" % (attempt, out[-800:])
        with open(dwg, "rb") as f:
            kept = f.read() == data
        with open(backup, "rb") as f:
            kept_backup = f.read() == b"the older backup"
        if not kept or not kept_backup:
            return "dwgin of a bad DXF (run %d) changed the drawing %s, its backup %s" % (
                attempt, not kept, not kept_backup)
        if any(name.endswith(".kvsave.dwg") for name in os.listdir(work)):
            return "dwgin of a bad DXF (run %d) left its save behind" % attempt
    return ""


def check_full_route(run, source, work, route):
    """DWG versions made and exported through the route, their merge saved as DWG and read back."""
    os.makedirs(os.path.join(work, "merge"))
    for name in ("A", "anna", "ben"):
        dwg, dxf = os.path.join(work, name + ".dwg"), os.path.join(work, name + "-out.dxf")
        code, out = run("--cad", route, "dwgin", os.path.join(source, name + ".dxf"), dwg)
        if code != 0:
            return "dwgin %s: %s" % (name, out[-800:])
        code, out = run("--cad", route, "dwgout", dwg, dxf)
        if code != 0:
            return "dwgout %s: %s" % (name, out[-800:])
        seed = seed_of(out)
        written = int(ezdxf.readfile(dxf).header["$HANDSEED"], 16)
        if route in ("console", "dbx") and seed != written - 1:
            return "%s: handle seed learnt %r, the DXF says %X" % (name, seed, written)
        problem = seed_raised_only(run, os.path.join(source, name + ".dxf"), dxf)
        if problem:
            return "%s exported: %s" % (name, problem)
    merge = os.path.join(work, "merge")
    code, out = run("threeway", os.path.join(work, "A-out.dxf"), os.path.join(work, "anna-out.dxf"),
                    os.path.join(work, "ben-out.dxf"), merge)
    if code != 0:
        return "threeway of the exports: %s" % out[-1500:]
    merged = os.path.join(work, "merged.dwg")
    code, out = run("--cad", route, "dwgin", os.path.join(merge, "merged.dxf"), merged)
    if code != 0:
        return "dwgin merged: %s" % out[-800:]
    back = os.path.join(work, "merged-back.dxf")
    code, out = run("--cad", route, "dwgout", merged, back)
    if code != 0:
        return "dwgout merged: %s" % out[-800:]
    problem = seed_raised_only(run, os.path.join(source, "expected.dxf"), back)
    if problem:
        return "merged DWG read back: %s" % problem
    if len(ezdxf.readfile(back).modelspace()) == 0:
        return "the merged drawing's export holds no entities"
    return check_dwg_merge(run, source, work, route)


def check_dwg_merge(run, source, work, route):
    """The DWG drawings merged directly: the merged DWG written, its export the expected drawing."""
    folder = os.path.join(work, "dwg-merge")
    os.makedirs(folder)
    code, out = run("--cad", route, "threeway", os.path.join(work, "A.dwg"), os.path.join(work, "anna.dwg"),
                    os.path.join(work, "ben.dwg"), folder)
    merged = os.path.join(folder, "merged.dwg")
    if code != 0 or not os.path.exists(merged):
        return "DWG three-way merge: %s" % out[-1500:]
    back = os.path.join(folder, "merged-back.dxf")
    code, out = run("--cad", route, "dwgout", merged, back)
    if code != 0:
        return "dwgout of the DWG merge: %s" % out[-800:]
    problem = seed_raised_only(run, os.path.join(source, "expected.dxf"), back)
    if problem:
        return "DWG merge read back: %s" % problem
    good = os.path.join(work, "A.dwg")
    return check_unreadable_drawings(run, work, route, good) or check_failed_import_keeps_drawing(run, work, route, good)


def check_export_route(run, source, work, route):
    """A DWG made through the core console, exported through a route that only exports."""
    os.makedirs(work)
    dwg = os.path.join(work, "A.dwg")
    code, out = run("--cad", "console", "dwgin", os.path.join(source, "A.dxf"), dwg)
    if code != 0:
        return "dwgin: %s" % out[-800:]
    dxf = os.path.join(work, "A-back.dxf")
    code, out = run("--cad", route, "dwgout", dwg, dxf)
    if code != 0:
        return "dwgout: %s" % out[-800:]
    # The DWG was saved by an AutoCAD session: the export keeps the seed that session raised.
    code, out = run("compare", os.path.join(source, "A.dxf"), dxf)
    differences = [line.strip() for line in out.splitlines() if line.startswith("    row ")]
    if route == "icad" and differences == ["row $ACADVER column 1: 'AC1032' became 'AC1027'"]:
        code = 0
    if code != 0 or "Handle seed: $HANDSEED " not in out:
        return "compare: %s" % out[-800:]
    return check_unreadable_drawings(run, work, route, dwg)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--route", choices=FULL_ROUTES + EXPORT_ROUTES)
    args = parser.parse_args()
    runner = Runner(args.build_dir, args.source_dir)

    def run(*words):
        return runner(*(("--poll", "250") + words if words[:1] == ("--cad",) else words))
    failed = 0
    with tempfile.TemporaryDirectory() as temp:
        source = os.path.join(temp, "source")
        subprocess.run([sys.executable, os.path.join(args.source_dir, "tools", "demo", "make_demo.py"), source],
                       check=True, stdout=subprocess.DEVNULL)
        runner.start_wine()
        checks = [(r, check_full_route) for r in FULL_ROUTES] + [(r, check_export_route) for r in EXPORT_ROUTES]
        for route, check in checks:
            if args.route and route != args.route:
                continue
            problem = check(run, source, os.path.join(temp, route + " Jürgen Проекты 図面"), route)
            print("%s %s%s" % ("FAIL" if problem else "OK  ", route, ": " + problem if problem else ""))
            sys.stdout.flush()
            failed += bool(problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
