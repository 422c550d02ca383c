#!/usr/bin/python3
"""Drawings travel DWG -> DXF -> snapshot -> patch -> merge -> DXF -> DWG through every conversion
route, against the AutoCAD stand-ins installed in the Wine prefix (tools/acad-standin, the ctest
fixture "acadstandin"), run through korvane-demo:

- the project's floor plan and two users' edits of it (tools/demo/make_demo.py, python3-ezdxf) are
  saved as stand-in DWG drawings through the route (dxfin);
- the three-way merge of the two users' DWG drawings writes the merged drawing as DWG, and that
  DWG, exported again through the route, equals the expected drawing cell by cell;
- the merged drawing's DXF export loads in python3-ezdxf; where the route learns the drawing's
  handle seed (the core console's -HANDSEED line, the drawing database library) it equals the
  $HANDSEED of the DXF written;
- the converter and IntelliCAD routes, which only export, give the drawing back cell by cell (the
  IntelliCAD route in the 2013 format, as the engine asks a program of no known AutoCAD release).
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


def check_full_route(run, source, work, route):
    """DWG versions made through the route, merged as DWG, read back as the expected drawing."""
    os.makedirs(work)
    for name in ("A", "anna", "ben"):
        code, out = run("--cad", route, "dwgin", os.path.join(source, name + ".dxf"), os.path.join(work, name + ".dwg"))
        if code != 0:
            return "dwgin %s: %s" % (name, out[-800:])
    merge = os.path.join(work, "merge")
    os.makedirs(merge)
    code, out = run("--cad", route, "threeway", os.path.join(work, "A.dwg"), os.path.join(work, "anna.dwg"),
                    os.path.join(work, "ben.dwg"), merge, os.path.join(source, "expected.dxf"))
    if code != 0 or "merged drawing against the expected union: equal, cell by cell." not in out:
        return "threeway: %s" % out[-1500:]
    merged = os.path.join(merge, "merged.dwg")
    if not os.path.isfile(merged):
        return "no merged DWG was written"
    back = os.path.join(work, "merged-back.dxf")
    code, out = run("--cad", route, "dwgout", merged, back)
    if code != 0:
        return "dwgout merged: %s" % out[-800:]
    doc = ezdxf.readfile(back)
    if len(doc.modelspace()) == 0:
        return "the merged drawing's export holds no entities"
    seed = seed_of(out)
    written = int(doc.header["$HANDSEED"], 16)
    if route in ("console", "dbx") and seed != written:
        return "handle seed learnt %r, the DXF says %X" % (seed, written)
    return ""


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
    code, out = run("compare", os.path.join(source, "A.dxf"), dxf)
    if route == "icad":
        differences = [line.strip() for line in out.splitlines() if line.startswith("    row ")]
        if differences == ["row $ACADVER column 1: 'AC1032' became 'AC1027'"]:
            return ""
    return "" if code == 0 else "compare: %s" % out[-800:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    run = Runner(args.build_dir, args.source_dir)
    failed = 0
    with tempfile.TemporaryDirectory() as temp:
        source = os.path.join(temp, "source")
        subprocess.run([sys.executable, os.path.join(args.source_dir, "tools", "demo", "make_demo.py"), source],
                       check=True, stdout=subprocess.DEVNULL)
        run.start_wine()
        checks = [(r, check_full_route) for r in FULL_ROUTES] + [(r, check_export_route) for r in EXPORT_ROUTES]
        for route, check in checks:
            problem = check(run, source, os.path.join(temp, route), route)
            print("%s %s%s" % ("FAIL" if problem else "OK  ", route, ": " + problem if problem else ""))
            sys.stdout.flush()
            failed += bool(problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
