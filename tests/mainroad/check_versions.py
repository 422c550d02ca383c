#!/usr/bin/python3
"""Patch and merge on drawing versions (tests/fixtures/versions/make_versions.py, made afresh in a
temporary folder from the project's own drawing and copies of shared samples), run through
korvane-demo under Wine:

- round trip: for every pair (A, B), the patch A->B merged into A reads back cell by cell as B;
- three-way: C's patch merged into B (conflict listing against B's patch) gives the expected union
  where the users touched different objects, a hard conflict mark and no drawing where both moved the
  same object, a property mark with B's drawing kept where both recoloured it, and every added
  entity of both under a handle of its own where both added entities;
- every merged drawing loads in python3-ezdxf with no more audit errors than the version it stands for,
  holds the same texts (entity texts and table names) as that version as ezdxf reads them, and is
  written in that version's encoding: its $DWGCODEPAGE, and every text that is not ASCII in the bytes
  of that code page (UTF-8 from AutoCAD 2007 on);
- where both users added entities, the merged drawing holds A's entities and those both added, with
  their attributes and vertices.
Exits 1 on any failure (see KNOWN_FAULTS); --only NAME restricts the run to drawings of that name;
--jobs N runs N at a time (4).
"""
import argparse
import collections
import concurrent.futures
import copy
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import ezdxf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from testdata import samples_folder, test_data  # noqa: E402  (the test data, failing when missing)

HERE = os.path.dirname(os.path.abspath(__file__))

# Faults of the engine that a check shows, each with the text that identifies it in the output. A case
# that shows exactly its fault is reported as KNOWN and does not fail the run; one that passes fails
# it, so that the entry is removed once the fault is mended.
KNOWN_FAULTS = []


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_program(command, env, timeout):
    """Runs a program under Wine; answers its exit code (-1 when it timed out) and what it printed.

    A run that failed without printing a line never got to the program's work (every command prints
    first): on a loaded machine Wine now and then fails to start a program. It is run again once.
    The output goes to a file, not a pipe: a program the run starts (the AutoCAD stand-in) inherits
    the handles and may outlive it, and a pipe would wait for that one too."""
    for attempt in range(2):
        with tempfile.TemporaryFile() as out:
            try:
                proc = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT, timeout=timeout)
            except subprocess.TimeoutExpired:
                out.seek(0)
                return -1, "timed out after %d s: %s" % (timeout, out.read().decode("utf-8", errors="replace"))
            out.seek(0)
            output = out.read().decode("utf-8", errors="replace")
        if proc.returncode == 0 or output.strip():
            break
    return proc.returncode, output if output.strip() else "(exit %d, nothing printed)" % proc.returncode


class Runner:
    def __init__(self, build_dir, source_dir):
        self.exe = os.path.join(build_dir, "demo", "korvane-demo.exe")
        self.wine_run = os.path.join(source_dir, "tools", "wine-run")
        self.env = dict(os.environ, KV_BUILD_DIR=build_dir)
        self.timeout = 600

    def __call__(self, *args):
        return run_program([self.wine_run, self.exe] + [winpath(a) if os.sep in a else a for a in args], self.env,
                           self.timeout)

    def start_wine(self):
        """Starts Wine's own services apart from the runs, whose output pipes they would hold open."""
        subprocess.run([self.wine_run, "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


TEXT_ENTITIES = ("TEXT", "MTEXT", "ATTRIB", "ATTDEF")
NAMED_RECORDS = ("LAYER", "STYLE", "LTYPE", "DIMSTYLE", "BLOCK_RECORD", "APPID", "UCS", "VIEW")


def texts(doc):
    """The texts of a drawing as ezdxf reads them, by handle: the entities' texts and attribute prompts,
    and the names of the table records."""
    found = {}
    for entity in doc.entitydb.values():
        kind = entity.dxftype()
        if kind in TEXT_ENTITIES:
            found[entity.dxf.handle] = entity.text if kind == "MTEXT" else entity.dxf.get("text", "")
            if kind == "ATTDEF":
                found[entity.dxf.handle + " prompt"] = entity.dxf.get("prompt", "")
        elif kind in NAMED_RECORDS:
            found[entity.dxf.handle] = entity.dxf.get("name", "")
    return found


def text_check(merged, reference):
    """The merged drawing holds the reference's texts, and in the reference's encoding."""
    want, got = texts(reference), texts(merged)
    for handle, text in want.items():
        if got.get(handle) != text:
            return "text of %s: %r became %r" % (handle, text, got.get(handle))
    pages = [doc.header.get("$DWGCODEPAGE") for doc in (reference, merged)]
    if reference.dxfversion <= "AC1018" and pages[0] != pages[1]:
        return "$DWGCODEPAGE %s became %s" % tuple(pages)
    encoding = reference.output_encoding
    with open(merged.filename, "rb") as f:
        raw = f.read()
    for handle, text in want.items():
        # Short one-line texts are written whole, as they are; longer ones may be split or escaped.
        if text.isascii() or len(text) > 200 or not text.isprintable() or "^" in text:
            continue
        try:
            encoded = text.encode(encoding)
        except UnicodeEncodeError:
            continue
        if encoded not in raw:
            return "text of %s %r is not in the merged file as %s bytes %s" % (handle, text, encoding,
                                                                                 encoded.hex())
    return None


def ezdxf_check(merged, reference):
    try:
        doc = ezdxf.readfile(merged)
    except Exception as error:  # any load failure is a failure
        return "ezdxf cannot read the merged drawing: %s" % error
    ref = ezdxf.readfile(reference)
    problem = text_check(doc, ref)
    if problem:
        return problem
    errors, allowed = len(doc.audit().errors), len(ref.audit().errors)
    return None if errors <= allowed else "ezdxf audit: %d errors, %d in %s" % (errors, allowed, reference)


def signature(entity):
    """What an entity is, apart from its handle: kind, layer, and its main values with the attributes or
    vertices it carries."""
    kind, dxf = entity.dxftype(), entity.dxf
    parts = [kind, dxf.get("layer")]
    if kind == "INSERT":
        parts += [dxf.name, tuple(dxf.insert), [(a.dxf.tag, a.dxf.text) for a in entity.attribs]]
    elif kind == "POLYLINE":
        parts.append([tuple(v.dxf.location) for v in entity.vertices])
    elif kind == "LINE":
        parts += [tuple(dxf.start), tuple(dxf.end)]
    elif kind == "CIRCLE":
        parts += [tuple(dxf.center), dxf.radius]
    elif kind in ("TEXT", "MTEXT"):
        parts.append(entity.text if kind == "MTEXT" else dxf.text)
    return repr(parts)


def added_check(merged, a, b, c, added):
    """The merged drawing holds A's entities and every one either user added, with the records it
    carries, each under a handle of its own."""
    problem = ezdxf_check(merged, a)
    if problem:
        return problem
    doc = ezdxf.readfile(merged)
    handles = [e.dxf.handle for e in doc.modelspace()]
    expected = len(ezdxf.readfile(a).modelspace()) + added
    if len(handles) != expected or len(set(handles)) != len(handles):
        return "%d entities (%d handles) in the merged drawing, %d expected" % (len(handles), len(set(handles)),
                                                                               expected)
    kinds = [collections.Counter(signature(e) for e in ezdxf.readfile(path).modelspace()) for path in (a, b, c)]
    want, got = kinds[1] + kinds[2] - kinds[0], collections.Counter(signature(e) for e in doc.modelspace())
    if got != want:
        return "entities differ from both users' work: missing %s; unexpected %s" % (
            list((want - got).elements())[:3], list((got - want).elements())[:3])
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
    kind = case["case"].split("_")[-1]  # seed_different is a different, and so on
    if kind == "same":
        if "xxx" not in marked:
            return "no hard conflict mark on %s (exit %d)\n        %s" % (case["handles"], code, tail(output))
        if "merge_dxg result: 0" not in output or os.path.exists(merged):
            return "a drawing was written despite the hard conflict\n        %s" % tail(output)
        return None
    if kind == "bothadd":
        if code != 0:
            return "exit %d\n        %s" % (code, tail(output))
        return added_check(merged, a, b, c, case["added"])
    if code != 0 or "equal, cell by cell" not in output:
        return "exit %d\n        %s" % (code, tail(output))
    if kind == "property":
        if "^^^" not in marked:
            return "no property mark on %s\n        %s" % (case["handles"], tail(output))
    return ezdxf_check(merged, os.path.join(root, case.get("expected", case["b"])))


def known_fault(name, item):
    """The entry of KNOWN_FAULTS for a run: its check ("roundtrip" or "three-way"), its edit (of a pair)
    or case (of a three-way set), and a drawing of its list."""
    for fault in KNOWN_FAULTS:
        if name.startswith(fault["check"]) and item.get("edit", item.get("case")) == fault["edit"] and \
                item["drawing"] in fault["drawings"]:
            return fault
    return None


def run_job(run, root, temp, i, job):
    """Runs one job in a folder of its own; its report line and whether it failed."""
    name, check, item = job
    work = os.path.join(temp, "work%d" % i)
    os.makedirs(work)
    run = copy.copy(run)
    run.timeout = item.get("timeout", 600)
    start = time.time()
    problem = check(run, root, work, item)
    took = " (%.1f s)" % (time.time() - start)
    known = known_fault(name, item)
    if known and not problem:
        problem = "passes now: remove it from KNOWN_FAULTS"
    elif known and re.search(known["pattern"], problem):
        # The line that shows the fault, of the run's output.
        match = re.search(known["pattern"], problem)
        line = problem[problem.rfind("\n", 0, match.start()) + 1:].split("\n")[0].strip()
        return "KNOWN %s%s: %s" % (name, took, line), False
    return "%s %s%s%s" % ("FAIL" if problem else "OK  ", name, took, ": " + problem if problem else ""), \
        bool(problem)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--only")
    parser.add_argument("--jobs", type=int, default=4, help="runs at the same time")
    args = parser.parse_args()
    samples = samples_folder(args.source_dir)
    run = Runner(args.build_dir, args.source_dir)
    failed = 0
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "versions")
        subprocess.run([sys.executable, test_data(args.source_dir, "tests", "fixtures", "versions",
                                                  "make_versions.py"), root, "--samples", samples], check=True)
        with open(os.path.join(root, "manifest.json")) as f:
            manifest = json.load(f)
        jobs = [("roundtrip %s %s" % (p["drawing"], p["edit"]), check_pair, p) for p in manifest["pairs"]]
        jobs += [("three-way %s %s" % (t["drawing"], t["case"]), check_threeway, t) for t in manifest["threeway"]]
        jobs = [job for job in jobs if not args.only or job[2]["drawing"] == args.only]
        # The slow runs first, so that the others fill the time they take.
        jobs.sort(key=lambda job: -job[2].get("timeout", 0))
        run.start_wine()
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            for line, bad in pool.map(lambda ij: run_job(run, root, temp, *ij), enumerate(jobs)):
                print(line)
                sys.stdout.flush()
                failed += bad
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
