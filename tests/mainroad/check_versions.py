#!/usr/bin/python3
"""Patch and merge on drawing versions (tests/fixtures/versions/make_versions.py, made afresh in a
temporary folder from the project's own drawing and copies of shared samples), run through
korvane-demo under Wine:

- round trip: for every pair (A, B), the patch A->B merged into A reads back cell by cell as B;
- three-way: C's patch merged into B (conflict listing against B's patch) gives the expected union
  where the users touched different objects, a hard conflict mark and no drawing where both moved the
  same object, a property mark with B's drawing kept where both recoloured it, and every added
  entity of both under a handle of its own where both added entities;
- every merged drawing loads in python3-ezdxf with no more audit errors than the version it stands for.
Exits 1 on any failure (see KNOWN_FAULTS); --only NAME restricts the run to drawings of that name.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))

# Faults of the engine that a check shows, each with the text that identifies it in the output. A case
# that shows exactly its fault is reported as KNOWN and does not fail the run; one that passes fails
# it, so that the entry is removed once the fault is mended.
KNOWN_FAULTS = []


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Runner:
    def __init__(self, build_dir, source_dir):
        self.exe = os.path.join(build_dir, "demo", "korvane-demo.exe")
        self.wine_run = os.path.join(source_dir, "tools", "wine-run")
        self.env = dict(os.environ, KV_BUILD_DIR=build_dir)

    def __call__(self, *args):
        proc = subprocess.run([self.wine_run, self.exe] + [winpath(a) if os.sep in a else a for a in args],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=600)
        return proc.returncode, proc.stdout + proc.stderr


def audit_errors(path):
    doc = ezdxf.readfile(path)
    return len(doc.audit().errors)


def ezdxf_check(merged, reference):
    try:
        errors = audit_errors(merged)
    except Exception as error:  # any load failure is a failure
        return "ezdxf cannot read the merged drawing: %s" % error
    allowed = audit_errors(reference)
    return None if errors <= allowed else "ezdxf audit: %d errors, %d in %s" % (errors, allowed, reference)


def added_check(merged, a, added):
    """The merged drawing holds A's entities and every added one, each under a handle of its own."""
    problem = ezdxf_check(merged, a)
    if problem:
        return problem
    doc = ezdxf.readfile(merged)
    handles = [e.dxf.handle for e in doc.modelspace()]
    expected = len(ezdxf.readfile(a).modelspace()) + added
    if len(handles) != expected or len(set(handles)) != len(handles):
        return "%d entities (%d handles) in the merged drawing, %d expected" % (len(handles), len(set(handles)),
                                                                               expected)
    return None


def tail(output, n=12):
    lines = [l for l in output.splitlines() if not l.startswith("    | Reading") and "Scanning" not in l]
    return "\n        ".join(lines[-n:])


def check_pair(run, root, work, pair):
    a, b = (os.path.join(root, pair[k]) for k in ("a", "b"))
    code, output = run("roundtrip", a, b, work)
    if code != 0 or "equal, cell by cell" not in output:
        return "exit %d\n        %s" % (code, tail(output))
    return ezdxf_check(os.path.join(work, "merged.dxf"), b)


def check_threeway(run, root, work, case):
    a, b, c = (os.path.join(root, case[k]) for k in ("a", "b", "c"))
    args = ["threeway", a, b, c, work]
    if "expected" in case:
        args.append(os.path.join(root, case["expected"]))
    code, output = run(*args)
    # A mark line is "; (MARK who) " + the record it replaces, which begins with the object's handle.
    marks = [l.strip().split(") ", 1) for l in output.splitlines() if l.startswith("    ; (")]
    marked = {m[0][3:6] for m in marks if len(m) == 2 and m[1].split("\t")[0] in case.get("handles", ())}
    merged = os.path.join(work, "merged.dxf")
    if case["case"] == "same":
        if "xxx" not in marked:
            return "no hard conflict mark on %s\n        %s" % (case["handles"], tail(output))
        if "merge_dxg result: 0" not in output or os.path.exists(merged):
            return "a drawing was written despite the hard conflict\n        %s" % tail(output)
        return None
    if case["case"] == "bothadd":
        if code != 0:
            return "exit %d\n        %s" % (code, tail(output))
        return added_check(merged, a, case["added"])
    if code != 0 or "equal, cell by cell" not in output:
        return "exit %d\n        %s" % (code, tail(output))
    if case["case"] == "property":
        if "^^^" not in marked:
            return "no property mark on %s\n        %s" % (case["handles"], tail(output))
    return ezdxf_check(merged, os.path.join(root, case.get("expected", case["b"])))


def known_fault(name, item):
    for fault in KNOWN_FAULTS:
        if name.startswith(fault["check"]) and item.get("edit") == fault["edit"] and \
                item["drawing"] in fault["drawings"]:
            return fault
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--only")
    args = parser.parse_args()
    samples = os.path.join(os.path.dirname(os.path.abspath(args.source_dir)), "shared", "dxf-samples")
    run = Runner(args.build_dir, args.source_dir)
    failed = 0
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "versions")
        subprocess.run([sys.executable, os.path.join(args.source_dir, "tests", "fixtures", "versions",
                                                     "make_versions.py"), root, "--samples", samples], check=True)
        with open(os.path.join(root, "manifest.json")) as f:
            manifest = json.load(f)
        jobs = [("roundtrip %s %s" % (p["drawing"], p["edit"]), check_pair, p) for p in manifest["pairs"]]
        jobs += [("three-way %s %s" % (t["drawing"], t["case"]), check_threeway, t) for t in manifest["threeway"]]
        for i, (name, check, item) in enumerate(jobs):
            if args.only and item["drawing"] != args.only:
                continue
            work = os.path.join(temp, "work%d" % i)
            os.makedirs(work)
            problem = check(run, root, work, item)
            known = known_fault(name, item)
            if known and not problem:
                problem = "passes now: remove it from KNOWN_FAULTS"
            elif known and re.search(known["pattern"], problem):
                print("KNOWN %s: %s" % (name, problem.splitlines()[-1].strip()))
                continue
            print("%s %s%s" % ("FAIL" if problem else "OK  ", name, ": " + problem if problem else ""))
            sys.stdout.flush()
            failed += bool(problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
