#!/usr/bin/env python3
"""The road of 1,000,000 rows into a grid on each product, beside the product's own client and a raw
ODBC fetch of the same rows (tools/bench-oledb runs it; run by hand only).

    bench_oledb_road.py BUILD OUT SOURCES...

Each SOURCE is "kind|odbc-string|client-command": the ODBC string as the provider is given it (a
SQLite file by its Windows path), the client's command line (a shell command that prints the rows as
text). Every step runs in a fresh process, as a user's first read of a session, in KV_BENCH_RUNS rounds
(3 by default) that each run all steps of all sources (A B A B ...); each figure is the median:

    client   the product's own client printing the rows (seconds, peak memory, bytes of text)
    odbc     the rows fetched through ODBC directly, columns bound (tests/dataengine_provider_bench.exe)
    oledb    the same through the provider over ODBC (the same program)
    road     korvane.exe /runq: a script opens the table as a linked grid through the test data agent
             (App.Agent "OleDb", "Open"), timed by the script from the call to its return, and the
             program's peak memory; "idle" is the same program running a script that opens nothing.

Ratios: road / odbc (goal at most 2), oledb / odbc (at most 1.3), memory (road - idle) / text bytes
of the client (at most 2).
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 900


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Bench:
    def __init__(self, build, out):
        self.build, self.out = build, out
        self.wine_run = os.path.join(ROOT, "tools", "wine-run")
        self.env = dict(os.environ, KV_BUILD_DIR=build, WINEDEBUG="-all")

    def wine(self, *args):
        proc = subprocess.run([self.wine_run] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=TIMEOUT)
        return proc.returncode, (proc.stdout + proc.stderr).replace("\r", "")

    def profile(self):
        _, out = self.wine("cmd", "/c", "echo", "%USERPROFILE%")
        return out.strip().splitlines()[-1].strip()

    def timed(self, command, shell=False):
        """Runs a command under GNU time: (seconds, peak memory in bytes, output bytes)."""
        fmt = os.path.join(self.out, "time.txt")
        argv = ["/usr/bin/time", "-o", fmt, "-f", "%e %M"]
        argv += ["sh", "-c", command] if shell else command
        with open(os.path.join(self.out, "step-output.txt"), "wb") as sink:
            subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=sink, stderr=subprocess.STDOUT,
                           timeout=TIMEOUT, check=False)
        with open(fmt) as f:
            last = f.read().strip().splitlines()[-1].split()
        return float(last[0]), int(last[1]) * 1024, os.path.getsize(os.path.join(self.out, "step-output.txt"))

    def pack(self, name, text):
        source = os.path.join(self.out, name + ".vbs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        module = "%s\\kv-bench-%s.qvb" % (self.own, name)
        code, out = self.wine(os.path.join(self.build, "demo", "korvane-script-demo.exe"), "pack", winpath(source),
                              module)
        if code != 0:
            raise SystemExit("could not pack %s: %s" % (name, out))
        return module

    def korvane(self, module, report):
        """korvane.exe /runq MODULE under an X server of its own: (report text, peak memory)."""
        if os.path.exists(report):
            os.remove(report)
        command = ["xvfb-run", "-a", "/usr/bin/time", "-o", os.path.join(self.out, "time.txt"), "-f", "%e %M",
                   self.wine_run, "korvane.exe", "/runq", module]
        with open(os.path.join(self.out, "korvane-output.txt"), "wb") as sink:
            subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=sink, stderr=subprocess.STDOUT,
                           timeout=TIMEOUT, check=False)
        with open(os.path.join(self.out, "time.txt")) as f:
            peak = int(f.read().strip().splitlines()[-1].split()[1]) * 1024
        text = ""
        if os.path.exists(report):
            with open(report, encoding="utf-8", errors="replace") as f:
                text = f.read()
        return text, peak


ROAD = """Sub Main
    Set files = CreateObject("Scripting.FileSystemObject")
    Set report = files.CreateTextFile("@REPORT@", True)
    On Error Resume Next
    started = Timer
    App.Agent "OleDb", "Open", "@CONNECT@", "bench"
    took = Timer - started
    If Err.Number <> 0 Then
        report.WriteLine "failed " & Err.Description
    Else
        report.WriteLine "road " & Replace(CStr(took), ",", ".") & " " & Grid.NumRows
    End If
    report.Close
End Sub
"""

IDLE = """Sub Main
    Set files = CreateObject("Scripting.FileSystemObject")
    Set report = files.CreateTextFile("@REPORT@", True)
    report.WriteLine "idle " & App.Documents.Count
    report.Close
End Sub
"""


def main():
    build, out, sources = sys.argv[1], sys.argv[2], [s.split("|", 2) for s in sys.argv[3:]]
    runs = int(os.environ.get("KV_BENCH_RUNS", "3"))
    bench = Bench(build, out)
    bench.own = bench.profile()
    agent = os.path.join(build, "bin", "Agent", "korvane-tableagent.ulk")
    shutil.copyfile(os.path.join(build, "tests", "tableroad", "korvane-tableagent.ulk"), agent)
    provider_bench = os.path.join(build, "tests", "dataengine_provider_bench.exe")
    report = os.path.join(out, "road-report.txt")
    figures = {}

    def add(kind, step, value):
        figures.setdefault((kind, step), []).append(value)

    try:
        idle = bench.pack("idle", IDLE.replace("@REPORT@", winpath(report)))
        roads = {kind: bench.pack("road-" + kind, ROAD.replace("@REPORT@", winpath(report))
                                  .replace("@CONNECT@", "Provider=MSDASQL;Extended Properties=\"\"%s\"\"" % odbc))
                 for kind, odbc, _ in sources}
        for run in range(runs):
            for kind, odbc, client in sources:
                seconds, peak, size = bench.timed(client, shell=True)
                add(kind, "client", seconds)
                add(kind, "client-mem", peak)
                add(kind, "text", size)
                for step in ("odbc", "oledb"):
                    _, text = bench.wine(provider_bench, "once", step, odbc)
                    m = re.search(r"%s-fetch ([0-9.]+) (\d+)" % step, text)
                    if not m:
                        raise SystemExit("%s %s failed:\n%s" % (kind, step, text))
                    add(kind, step, float(m.group(1)))
                text, peak = bench.korvane(roads[kind], report)
                m = re.search(r"road ([0-9.]+) (\d+)", text)
                if not m or int(m.group(2)) != 1000000:
                    raise SystemExit("%s road failed: %s" % (kind, text.strip() or "no report"))
                add(kind, "road", float(m.group(1)))
                add(kind, "road-mem", peak)
                text, peak = bench.korvane(idle, report)
                if not text.startswith("idle"):
                    raise SystemExit("the idle program did not run: %s" % text)
                add(kind, "idle-mem", peak)
                print("round %d %s: client %.2f s, odbc %.2f s, oledb %.2f s, road %.2f s, %d MB above idle" % (
                    run + 1, kind, figures[(kind, "client")][-1], figures[(kind, "odbc")][-1],
                    figures[(kind, "oledb")][-1], figures[(kind, "road")][-1],
                    (figures[(kind, "road-mem")][-1] - figures[(kind, "idle-mem")][-1]) >> 20), flush=True)
    finally:
        os.remove(agent)

    med = {k: statistics.median(v) for k, v in figures.items()}
    bad = 0
    print("%-16s %9s   %-16s %9s %7s %6s %s" % ("step", "value", "anchor", "value", "ratio", "goal", "met"))
    for kind, _, _ in sources:
        rows = [
            (kind + "-client", med[(kind, "client")], kind + "-odbc", med[(kind, "odbc")], None, "s"),
            (kind + "-oledb", med[(kind, "oledb")], kind + "-odbc", med[(kind, "odbc")], 1.3, "s"),
            (kind + "-road", med[(kind, "road")], kind + "-odbc", med[(kind, "odbc")], 2.0, "s"),
            (kind + "-road-MB", (med[(kind, "road-mem")] - med[(kind, "idle-mem")]) / 2 ** 20, kind + "-text-MB",
             med[(kind, "text")] / 2 ** 20, 2.0, "MB"),
            (kind + "-client-MB", med[(kind, "client-mem")] / 2 ** 20, kind + "-text-MB", med[(kind, "text")] / 2 ** 20,
             None, "MB"),
        ]
        for name, value, anchor, base, goal, _ in rows:
            ratio = value / base if base else float("inf")
            met = "" if goal is None else ("yes" if ratio <= goal else "NO")
            bad += met == "NO"
            print("%-16s %9.3f   %-16s %9.3f %7.2f %6s %s" % (name, value, anchor, base, ratio,
                                                              "" if goal is None else "<=%g" % goal, met))
        print("%-16s %9.3f   (peak of the program running a script that opens nothing, MB)" % (
            kind + "-idle-MB", med[(kind, "idle-mem")] / 2 ** 20))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
