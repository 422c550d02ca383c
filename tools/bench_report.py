#!/usr/bin/python3
"""The measuring and the report of tools/bench (which builds the programs, makes the drawings and
starts Wine first; see its head). Every figure is the median of RUNS runs.

    bench_report.py --demo EXE --work DIR [--dxflib EXE] [--runs N] CASE...

CASE is KIND:A.dxf:B.dxf[:ITEMS] with KIND synthetic, sample, pair or long (ITEMS: the entities of a
synthetic pair, the items of the long record). Pairs get the table of steps beside their anchors; the
long cases get the steps' times and their growth per doubling of the record.
"""
import argparse
import math
import os
import re
import statistics
import subprocess
import sys
import time

WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine-run")
STEP = re.compile(r"^(?P<step>\S.*?)\s+(?P<s>[0-9.]+) s\s+cpu\s+(?P<cpu>[0-9.]+) s\s+peak working set\s+"
                  r"(?P<peak>[0-9.]+) MB\s+working set\s+(?P<held>[-+0-9.]+) MB")
STEPS = ("DXF->snapshot A", "DXF->snapshot B", "patch A->B", "merge into A", "snapshot->DXF")
MB = 1048576.0


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(cmd, out_path):
    """Wall time and peak resident memory (MB) of one command and the processes it waited for; its
    output goes to out_path (so a console's progress lines are off, as for any redirected run). The
    peak comes from /usr/bin/time: a process keeps the peak of the process it was forked from, and
    this script's own would hide a small one."""
    peak_path = out_path + ".peak"
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        code = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", peak_path] + cmd, stdout=out,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode
        seconds = time.perf_counter() - start
    with open(peak_path) as f:
        peak_kb, user, system = (float(v) for v in f.read().splitlines()[-1].split())
    run.cpu = user + system  # processor time of the last command, for the ratios that load cannot skew
    return seconds, peak_kb / 1024.0, code


def median(values):
    return statistics.median(values) if values else float("nan")


class Case:
    def __init__(self, spec):
        parts = spec.split(":")
        self.kind, self.a, self.b = parts[0], parts[1], parts[2]
        self.items = int(parts[3]) if len(parts) > 3 and parts[3] else 0
        self.size_a = os.path.getsize(self.a) / MB
        self.size_b = os.path.getsize(self.b) / MB

    def title(self):
        what = {"synthetic": "synthetic pair of %d entities" % self.items, "sample": "real sample pair",
                "pair": "pair", "long": "one record of %d items" % self.items}[self.kind]
        return "%s: %s (%.1f MB), %s (%.1f MB)" % (what, self.a, self.size_a, self.b, self.size_b)


class Bench:
    def __init__(self, args):
        self.demo, self.dxflib, self.runs, self.work = args.demo, args.dxflib, args.runs, args.work

    def demo_steps(self, case):
        """Median time, cpu, peak and held memory of each step of the demo's bench command."""
        samples = {}
        for i in range(self.runs):
            out = os.path.join(self.work, "bench.txt")
            _, _, code = run([WINE_RUN, self.demo, "bench", winpath(case.a), winpath(case.b), winpath(self.work)], out)
            text = open(out, encoding="utf-8", errors="replace").read()
            if code != 0 or "reads back as B" not in text:
                sys.stdout.write(text)
                raise SystemExit("korvane-demo bench failed on %s (exit %d)" % (case.a, code))
            for line in text.splitlines():
                m = STEP.match(line)
                if m:
                    values = samples.setdefault(m["step"], {"s": [], "cpu": [], "peak": [], "held": []})
                    for key in values:
                        values[key].append(float(m[key]))
        return {step: {k: median(v) for k, v in values.items()} for step, values in samples.items()}

    def command(self, cmd):
        times, peaks, cpus = [], [], []
        for i in range(self.runs):
            seconds, peak, code = run(cmd, os.path.join(self.work, "out.txt"))
            if code not in (0, 1):  # diff says 1 for different files
                raise SystemExit("%s failed (exit %d)" % (" ".join(cmd), code))
            times.append(seconds)
            peaks.append(peak)
            cpus.append(run.cpu)
        return median(times), median(peaks), median(cpus)

    def dxflib_parse(self, path):
        if not self.dxflib:
            return None
        times, peaks, cpus = [], [], []
        for i in range(self.runs):
            out_path = os.path.join(self.work, "dxflib.txt")
            _, peak, code = run([self.dxflib, path], out_path)
            if code != 0:
                raise SystemExit("%s failed on %s (exit %d)" % (self.dxflib, path, code))
            times.append(float(open(out_path).read().split()[0]))  # the parse alone, as it timed it
            peaks.append(peak)
            cpus.append(run.cpu)
        return median(times), median(peaks), median(cpus)

    def pair(self, case):
        print("== " + case.title())
        steps = self.demo_steps(case)
        dxflib = self.dxflib_parse(case.a)
        diff = self.command(["diff", case.a, case.b])
        patch_cmd = self.command([WINE_RUN, self.demo, "patch", winpath(case.a), winpath(case.b),
                                  winpath(os.path.join(self.work, "A-B.dwp"))])
        Table(steps, dxflib, diff, patch_cmd, case).print()
        git = self.command(["git", "diff", "--no-index", "--no-color", case.a, case.b])
        print("  also: git diff --no-index %.3f s, peak %.1f MB; dxflib's peak %s" % (
            git[0], git[1], "%.1f MB" % dxflib[1] if dxflib else "(dxflib missing)"))
        print()
        return steps


def mark(ok):
    return "met" if ok else "not met"


class Table:
    """The rows of the issue's table for one pair: step, its time and memory, the anchor, the ratio,
    the goal and whether it is met."""

    def __init__(self, steps, dxflib, diff, patch_cmd, case):
        self.steps, self.dxflib, self.diff, self.patch_cmd, self.case = steps, dxflib, diff, patch_cmd, case

    def memory(self, step):
        s = self.steps.get(step)
        return "%6.1f MB, %+6.1f MB" % (s["peak"], s["held"]) if s else ""

    def row(self, name, value, memory, anchor, ratio, goal):
        print("  %-33s %-10s %-22s %-30s %-21s %-9s %s" % (name, value, memory, anchor, ratio, goal[0],
                                                            goal[1]))

    def timed(self, name, step, goal_limit):
        s = self.steps[step]
        ratio = s["s"] / self.diff[0]
        self.row(name, "%.3f s" % s["s"], self.memory(step), "GNU diff %.3f s" % self.diff[0],
                 "%.2fx diff's time" % ratio, ("<= %gx" % goal_limit, mark(ratio <= goal_limit)))

    def print(self):
        print("  %-33s %-10s %-22s %-30s %-21s %-9s %s" % ("step (median of runs)", "now", "memory: peak, growth",
                                                            "anchor", "ratio", "goal", ""))
        read = self.steps["DXF->snapshot A"]
        if self.dxflib:
            speed = self.dxflib[0] / read["s"]
            self.row("DXF -> snapshot", "%.3f s" % read["s"], self.memory("DXF->snapshot A"),
                     "dxflib parse only %.3f s" % self.dxflib[0], "%.2fx dxflib's speed" % speed,
                     (">= 1.7x", mark(speed >= 1.7)))
        else:
            self.row("DXF -> snapshot", "%.3f s" % read["s"], self.memory("DXF->snapshot A"),
                     "dxflib parse only: missing", "", (">= 1.7x", "not measured"))
        self.timed("patch A->B (grids in memory)", "patch A->B", 0.25)
        self.timed("merge into A", "merge into A", 0.5)
        self.timed("snapshot -> DXF", "snapshot->DXF", 0.5)
        ratio = self.patch_cmd[0] / self.diff[0]
        self.row("korvane-demo patch A B (wall)", "%.3f s" % self.patch_cmd[0], "", "GNU diff %.3f s" % self.diff[0],
                 "%.2fx diff's time" % ratio, ("<= 1x", mark(ratio <= 1)))
        held = read["held"] / self.case.size_a
        anchor = "DXF %.1f MB" % self.case.size_a + (", dxflib %.1f MB" % self.dxflib[1] if self.dxflib else "")
        self.row("memory held per snapshot", "%.1f MB" % read["held"], "", anchor, "%.1fx the DXF size" % held,
                 ("<= 4x", mark(held <= 4)))
        ratio = self.patch_cmd[1] / self.diff[1]
        self.row("peak memory of the patch command", "%.1f MB" % self.patch_cmd[1], "",
                 "GNU diff %.1f MB" % self.diff[1], "%.2fx diff's peak" % ratio, ("<= 1x", mark(ratio <= 1)))
        cpu = ", ".join("%s %.3f s" % (step, self.steps[step]["cpu"]) for step in STEPS if step in self.steps)
        print("  processor time of the steps: " + cpu)
        # The same ratios on processor time, which a loaded machine does not skew as it does wall time.
        diff = self.diff[2] or float("nan")
        ratios = ["%s %.2fx diff's" % (name, self.steps[step]["cpu"] / diff) for name, step in
                  (("patch", "patch A->B"), ("merge", "merge into A"), ("output", "snapshot->DXF"))]
        ratios.append("patch command %.2fx diff's" % (self.patch_cmd[2] / diff))
        if self.dxflib and read["cpu"] > 0:
            ratios.insert(0, "read %.2fx dxflib's speed" % (self.dxflib[2] / read["cpu"]))
        print("  on processor time: " + ", ".join(ratios))


def growth_of_synthetic(results):
    """Time per entity of each step in the larger synthetic pair against the smaller one."""
    sizes = sorted(results)
    for small, large in zip(sizes, sizes[1:]):
        for key, what in (("s", "time"), ("cpu", "processor time")):
            parts = []
            for step in STEPS:
                a, b = results[small].get(step), results[large].get(step)
                if a and b and a[key] > 0:
                    parts.append("%s %.2f" % (step, (b[key] / large) / (a[key] / small)))
            print("== growth from %d to %d entities (%s per entity, linear = 1.00): %s" % (
                small, large, what, ", ".join(parts)))


def long_cases(bench, cases):
    """The steps' times for each record length and the growth factor per doubling (linear = 2)."""
    print("== one long record: a LWPOLYLINE of N vertices and a dictionary of N entries, each changed")
    results = {}
    for case in cases:
        results[case.items] = bench.demo_steps(case)
        row = results[case.items]
        print("  N = %6d  %s" % (case.items, "  ".join(
            "%s %.3f s (peak %.0f MB)" % (step, row[step]["s"], row[step]["peak"]) for step in STEPS if step in row)))
    sizes = sorted(results)
    for small, large in zip(sizes, sizes[1:]):
        doublings = math.log2(large / small)
        for key, what in (("s", "time"), ("cpu", "processor time")):
            parts = []
            for step in STEPS:
                a, b = results[small].get(step), results[large].get(step)
                if a and b and a[key] > 0:
                    parts.append("%s %.2f" % (step, (b[key] / a[key]) ** (1.0 / doublings)))
            print("  growth of the %s per doubling from %d to %d (linear = 2): %s" % (what, small, large,
                                                                                      ", ".join(parts)))
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--dxflib", default="")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    bench = Bench(args)
    cases = [Case(spec) for spec in args.cases]
    synthetic = {}
    for case in cases:
        if case.kind == "long":
            continue
        steps = bench.pair(case)
        if case.kind == "synthetic":
            synthetic[case.items] = steps
    if len(synthetic) > 1:
        growth_of_synthetic(synthetic)
        print()
    longs = [case for case in cases if case.kind == "long"]
    if longs:
        long_cases(bench, longs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
