#!/usr/bin/python3
"""The measuring and the report of tools/bench (which builds the programs, makes the drawings and
starts Wine first; see its head). For a pair, each of RUNS rounds runs the steps and then their
anchors (A B A B ...); every figure is the median of the rounds and every ratio the median of the
rounds' own ratios, printed with their range.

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

    def demo_round(self, case):
        """Time, cpu, peak and held memory of each step of one run of the demo's bench command."""
        out = os.path.join(self.work, "bench.txt")
        _, _, code = run([WINE_RUN, self.demo, "bench", winpath(case.a), winpath(case.b), winpath(self.work)], out)
        text = open(out, encoding="utf-8", errors="replace").read()
        if code != 0 or "reads back as B" not in text:
            sys.stdout.write(text)
            raise SystemExit("korvane-demo bench failed on %s (exit %d)" % (case.a, code))
        steps = {}
        for line in text.splitlines():
            m = STEP.match(line)
            if m:
                steps[m["step"]] = {key: float(m[key]) for key in ("s", "cpu", "peak", "held")}
        return steps

    def demo_steps(self, case):
        """Median time, cpu, peak and held memory of each step over the runs (no anchor beside them)."""
        rounds = [self.demo_round(case) for _ in range(self.runs)]
        return {step: {key: median([r[step][key] for r in rounds if step in r]) for key in rounds[0][step]}
                for step in rounds[0]}

    def command(self, cmd, codes=(0, 1)):
        """Wall time, peak memory and processor time of one run of a command; codes are the exit codes
        that are not a failure (diff says 1 for different files, the demo 2 when it is given nothing)."""
        seconds, peak, code = run(cmd, os.path.join(self.work, "out.txt"))
        if code not in codes:
            raise SystemExit("%s failed (exit %d)" % (" ".join(cmd), code))
        return {"s": seconds, "peak": peak, "cpu": run.cpu}

    def dxflib_parse(self, path):
        """The parse time as the anchor timed it, its peak and processor time; None without dxflib."""
        if not self.dxflib:
            return None
        out_path = os.path.join(self.work, "dxflib.txt")
        _, peak, code = run([self.dxflib, path], out_path)
        if code != 0:
            raise SystemExit("%s failed on %s (exit %d)" % (self.dxflib, path, code))
        return {"s": float(open(out_path).read().split()[0]), "peak": peak, "cpu": run.cpu}

    def pair(self, case):
        """Each round runs every step and then its anchors (A B A B ...), so a load that comes and goes
        falls on both sides of a ratio; the ratios are taken per round and their median reported."""
        print("== %s; %d interleaved rounds" % (case.title(), self.runs))
        rounds = []
        for _ in range(self.runs):
            r = {"steps": self.demo_round(case), "dxflib": self.dxflib_parse(case.a),
                 "diff": self.command(["diff", case.a, case.b])}
            r["patch"] = self.command([WINE_RUN, self.demo, "patch", winpath(case.a), winpath(case.b),
                                       winpath(os.path.join(self.work, "A-B.dwp"))])
            r["start"] = self.command([WINE_RUN, self.demo], codes=(2,))
            r["git"] = self.command(["git", "diff", "--no-index", "--no-color", case.a, case.b])
            rounds.append(r)
        Table(rounds, case).print()
        print()
        return {step: {key: median([r["steps"][step][key] for r in rounds]) for key in values}
                for step, values in rounds[0]["steps"].items()}


def mark(ok, ratio=0.0):
    """Whether a goal is met; not measured where there is no ratio."""
    return "not measured" if math.isnan(ratio) else "met" if ok else "not met"


class Table:
    """The rows of the issue's table for one pair: step, its figure and memory, the anchor, the ratio
    (the median of the rounds' ratios, with their spread), the goal and whether it is met. Figures and
    anchors are the medians of the rounds."""

    def __init__(self, rounds, case):
        self.rounds, self.case = rounds, case
        self.dxflib = rounds[0]["dxflib"] is not None

    def med(self, get):
        return median([get(r) for r in self.rounds])

    def ratio(self, get, unit):
        """The median of the per-round ratios and their range; none (NaN, which meets no goal) where
        every round's anchor measured 0, as a tiny drawing's processor time can."""
        values = []
        for r in self.rounds:
            try:
                values.append(get(r))
            except ZeroDivisionError:
                pass
        if not values:
            return math.nan, "no ratio: the anchor measured 0 s"
        return median(values), "%.2fx %s (%.2f-%.2f)" % (median(values), unit, min(values), max(values))

    def memory(self, step):
        return "%6.1f MB, %+6.1f MB" % (self.med(lambda r: r["steps"][step]["peak"]),
                                        self.med(lambda r: r["steps"][step]["held"]))

    def row(self, name, value, memory, anchor, ratio, goal):
        print("  %-33s %-10s %-22s %-26s %-32s %-9s %s" % (name, value, memory, anchor, ratio, goal[0], goal[1]))

    def timed(self, name, step, goal_limit, key="s"):
        diff = self.med(lambda r: r["diff"][key])
        ratio, text = self.ratio(lambda r: r["steps"][step][key] / r["diff"][key], "diff's")
        self.row(name, "%.3f s" % self.med(lambda r: r["steps"][step][key]), self.memory(step),
                 "GNU diff %.3f s" % diff, text, ("<= %gx" % goal_limit, mark(ratio <= goal_limit, ratio)))

    def read_row(self, key="s"):
        step = "DXF->snapshot A"
        value = "%.3f s" % self.med(lambda r: r["steps"][step][key])
        if not self.dxflib:
            self.row("DXF -> snapshot", value, self.memory(step), "dxflib: missing", "", (">= 1.7x", "not measured"))
            return
        speed, text = self.ratio(lambda r: r["dxflib"][key] / r["steps"][step][key], "dxflib's speed")
        self.row("DXF -> snapshot", value, self.memory(step), "dxflib parse %.3f s" % self.med(
            lambda r: r["dxflib"][key]), text, (">= 1.7x", mark(speed >= 1.7, speed)))

    def times(self, key):
        self.read_row(key)
        self.timed("patch A->B (grids in memory)", "patch A->B", 0.25, key)
        self.timed("merge into A", "merge into A", 0.5, key)
        self.timed("snapshot -> DXF", "snapshot->DXF", 0.5, key)
        ratio, text = self.ratio(lambda r: r["patch"][key] / r["diff"][key], "diff's")
        self.row("korvane-demo patch A B", "%.3f s" % self.med(lambda r: r["patch"][key]), "",
                 "GNU diff %.3f s" % self.med(lambda r: r["diff"][key]), text, ("<= 1x", mark(ratio <= 1, ratio)))
        # What the command pays for being a Windows program under Wine: the same program started and
        # ended with nothing to do, through the same launcher, and the command less that.
        _, text = self.ratio(lambda r: r["start"][key] / r["diff"][key], "diff's")
        self.row("  of it: the program's start, end", "%.3f s" % self.med(lambda r: r["start"][key]), "",
                 "", text, ("", ""))
        _, text = self.ratio(lambda r: (r["patch"][key] - r["start"][key]) / r["diff"][key], "diff's")
        self.row("  the command less its start, end", "%.3f s" % self.med(
            lambda r: r["patch"][key] - r["start"][key]), "", "", text, ("", ""))

    def print(self):
        self.row("step (wall time)", "now", "memory: peak, growth", "anchor", "ratio (median, range)", ("goal", ""))
        self.times("s")
        size = self.case.size_a
        held, text = self.ratio(lambda r: r["steps"]["DXF->snapshot A"]["held"] / size, "the DXF")
        anchor = "DXF %.1f MB" % size + (", dxflib %.1f MB" % self.med(lambda r: r["dxflib"]["peak"])
                                          if self.dxflib else "")
        self.row("memory held per snapshot", "%.1f MB" % self.med(lambda r: r["steps"]["DXF->snapshot A"]["held"]),
                 "", anchor, text, ("<= 4x", mark(held <= 4, held)))
        peak, text = self.ratio(lambda r: r["patch"]["peak"] / r["diff"]["peak"], "diff's")
        self.row("peak memory of the patch command", "%.1f MB" % self.med(lambda r: r["patch"]["peak"]), "",
                 "GNU diff %.1f MB" % self.med(lambda r: r["diff"]["peak"]), text, ("<= 1x", mark(peak <= 1, peak)))
        # The same ratios on processor time, which a loaded machine skews less than wall time.
        self.row("on processor time", "", "", "", "", ("", ""))
        self.times("cpu")
        print("  also: git diff --no-index %.3f s, peak %.1f MB" % (self.med(lambda r: r["git"]["s"]),
                                                                   self.med(lambda r: r["git"]["peak"])))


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
    parser.add_argument("--runs", type=int, default=5)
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
