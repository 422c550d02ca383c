#!/usr/bin/python3
"""The two users' round through the desktop program korvane.exe, run unattended under Wine:

    korvane_round.py --build-dir BUILD --source-dir SOURCE --out OUT [--capture NAME]

Anna and Ben share the floor plan, a DWG drawing, through a folder central. A user's edit is a
script of the program (tools/demo/round_user.vbs) run hidden with /runq: it opens the plan as a grid
document through the drawing agent, edits it through the grid's cells and writes it back into the
drawing. A sync is the hand-over of the AutoCAD plug-in's sync command, run hidden (korvane.exe
/kvshare DRAWING /hide): Sync Central, whose questions a hidden run answers with their default
buttons (Sync Now, Resolve Now) and whose messages it writes to its output. AutoCAD does not exist
here: the stand-ins of platform/acad convert the drawings (tools/acad-standin installs them).

  0. Anna adds her project folder with the plan, which makes the central; Ben joins and gets the plan;
  1. Ben renames room 3, puts room 2's name on the layer DOORS and the circle on WALLS, writes and
     syncs;
  2. Anna renames room 1, puts room 2's name on WALLS and syncs: both changed the plan, so the sync
     records a conflict, lists it, and Resolve Now merges the two drawings and shares the merge;
  3. Ben syncs and gets the merged plan.

Then python3-ezdxf, an independent DXF library, reads both users' plans: they load, agree with each
other, and hold both users' edits (room 2's layer as the merge kept it). With --capture, the
program is started with its window shown on Anna's plan with the version history open; the
window and the history dialog are saved as build/captures/NAME.png and NAME_dialog.png (and copied
to OUT).

Each user has a local repository root of their own (the profile value KvFolder, set before each
turn) in a Wine prefix of the round's own (OUT/prefix); Wine runs every process elevated, so
the round answers Sync Central's question about it with Yes in advance (KV_UNATTENDED_YES). A project is added in the Manage Projects dialog, which
writes the project file and runs the first sync of that one project (it makes the project's
repository, and the central or the user's copy of it). That dialog has no unattended road, so the
round does its work with the engine's own calls (korvane-demo ws init and ws sync). Everything is
made in OUT. Exits 1 when a step fails.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fixtures", "versions"))
import make_versions as mv  # noqa: E402  (the project's floor plan)

KEY = r"HKCU\Software\tarnwick\korvane\3.2\DxSettings"
# Wine runs every process elevated, so Sync Central asks whether to go on running elevated; its
# default button is No. The round answers Yes in advance, as the user who starts it would.
UNATTENDED_YES = "Run as Administrator warning:"
TIMEOUT = 600

# type|match column|match value|column|new value (round_user.vbs)
# Both put room 2's name on another layer: a soft conflict, which the unattended merge settles
# (a hard one, such as both renaming it, waits for review in the history).
EDITS = {
    "Ben": "TEXT|1|Room 3|1|Office;TEXT|1|Room 2|8|DOORS;CIRCLE|||8|WALLS",
    "Anna": "TEXT|1|Room 1|1|Kitchen;TEXT|1|Room 2|8|WALLS",
}
# The turns of the round: user, steps (round_user.vbs).
# "share" is the hand-over of the AutoCAD plug-in's sync command (korvane.exe /kvshare DRAWING), run
# hidden (/hide), whose messages a hidden run writes to its output.
TURNS = [
    ("Ben", "open,edit,write,show"),
    ("Ben", "share"),
    ("Anna", "open,edit,write,show"),
    ("Anna", "share"),
    ("Anna", "open,show"),
    ("Ben", "share"),
    ("Ben", "open,show"),
]


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def say(text):
    print(text, flush=True)


class Wine:
    def __init__(self, build, source, prefix):
        self.build, self.source = build, source
        self.wine_run = os.path.join(source, "tools", "wine-run")
        self.env = dict(os.environ, KV_BUILD_DIR=build, WINEPREFIX=prefix, WINEDEBUG="-all",
                        KV_UNATTENDED_YES=UNATTENDED_YES)

    def run(self, *args, check=True):
        # A run that failed without a line never got started: on a loaded machine Wine now and then
        # fails to start a program. It is started once more.
        for _ in range(2):
            proc = subprocess.run([self.wine_run] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, errors="replace", timeout=TIMEOUT)
            output = (proc.stdout + proc.stderr).replace("\r", "")
            if proc.returncode == 0 or output.strip():
                break
        if check and proc.returncode != 0:
            raise RoundError("%s ended with %d:\n%s" % (" ".join(args), proc.returncode, output))
        return proc.returncode, output

    def run_logged(self, log, *args):
        """Runs a program whose children may outlive it (AutoCAD opened on a written drawing): its
        output goes to a file, so that only the program itself is waited for."""
        with open(log, "w") as out:
            proc = subprocess.run([self.wine_run] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=subprocess.STDOUT, timeout=TIMEOUT)
        with open(log, encoding="utf-8", errors="replace") as f:
            return proc.returncode, f.read().replace("\r", "")

    def start(self):
        subprocess.run([self.wine_run, "--prepare-only"], env=self.env, check=True)
        # Wine's own services start apart from the runs, whose output pipes they would hold open.
        subprocess.run([self.wine_run, "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)

    def profile(self):
        _, out = self.run("cmd", "/c", "echo", "%USERPROFILE%")
        return out.strip().splitlines()[-1].strip()


class RoundError(Exception):
    pass


class Round:
    def __init__(self, args):
        self.out = os.path.abspath(args.out)
        self.build = os.path.abspath(args.build_dir)
        # A prefix of the round's own, so that rounds of tools/run and of the tests do not meet.
        self.wine = Wine(self.build, os.path.abspath(args.source_dir), os.path.join(self.out, "prefix"))
        self.demo = os.path.join(self.build, "demo", "korvane-demo.exe")
        self.script_demo = os.path.join(self.build, "demo", "korvane-script-demo.exe")
        self.central = winpath(os.path.join(self.out, "central")) + "\\plan.git"
        self.turn = 0
        self.outputs = []  # (user, steps, output) of every turn

    def folder(self, user):
        return os.path.join(self.out, user.lower())

    def root(self, user):
        return winpath(os.path.join(self.out, "kv-" + user.lower()))

    def plan(self, user):
        return os.path.join(self.folder(user), "plan.dwg")

    def exported(self, user):
        """The user's plan exported to DXF through the AutoCAD stand-in, for python3-ezdxf."""
        out = os.path.join(self.out, user.lower() + "-plan.dxf")
        self.wine.run(self.demo, "--cad", "console", "dwgout", winpath(self.plan(user)), winpath(out))
        return out

    def prepare(self):
        self.wine.stop()
        shutil.rmtree(self.out, ignore_errors=True)
        for user in ("Anna", "Ben"):
            os.makedirs(self.folder(user))
            os.makedirs(os.path.join(self.out, "kv-" + user.lower(), "KV"))
        os.makedirs(os.path.join(self.out, "central"))
        self.wine.start()
        # The account profile service, which Sync Central asks, is out of reach here: it is pointed
        # at a loopback port this round holds bound without listening, so that the request is refused
        # at once and no name is looked up outside the machine.
        self.refusing = socket.socket()
        self.refusing.bind(("127.0.0.1", 0))
        self.wine.run("reg", "add", KEY, "/v", "KvProfileService", "/t", "REG_SZ", "/d",
                      "127.0.0.1:%d" % self.refusing.getsockname()[1], "/f")
        # AutoCAD does not exist here: its stand-ins (platform/acad) convert the drawings.
        subprocess.run([os.path.join(self.wine.source, "tools", "acad-standin"), "install", "26"], env=self.wine.env,
                       check=True, stdout=subprocess.DEVNULL)
        source = os.path.join(self.out, "plan.dxf")
        mv.make_plan(source)
        self.wine.run(self.demo, "--cad", "console", "dwgin", winpath(source), winpath(self.plan("Anna")))
        # The scripts go to the user's own folder: a hidden run runs no script from elsewhere.
        self.own = self.wine.profile() + "\\korvane-round"
        for user in ("Anna", "Ben"):
            # What Manage Projects does, through the engine's own calls: the project file, then the
            # first sync of that one project.
            kv = self.root(user) + "\\KV"
            _, out = self.wine.run(self.demo, "ws", "init", kv, winpath(self.folder(user)), self.central, "plan.dwg")
            say("    %s adds the project: %s" % (user, out.strip()))
            _, out = self.wine.run(self.demo, "ws", "sync", kv, user, "added in Manage Projects")
            say("    " + [line for line in out.splitlines() if line.startswith("Sync of")][-1])
        if not os.path.exists(self.plan("Ben")):
            raise RoundError("Ben's first sync did not bring the plan")

    def use_user(self, user):
        self.wine.run("reg", "add", KEY, "/v", "KvFolder", "/t", "REG_SZ", "/d", self.root(user) + "\\KV\\", "/f")

    def script(self, user, steps):
        self.turn += 1
        name = "turn%d_%s" % (self.turn, user.lower())
        report = os.path.join(self.out, name + "-report.txt")
        with open(os.path.join(HERE, "round_user.vbs"), encoding="utf-8") as f:
            text = f.read()
        for key, value in (("@PLAN@", winpath(self.plan(user))), ("@REPORT@", winpath(report)),
                           ("@STEPS@", steps), ("@EDITS@", EDITS.get(user, ""))):
            text = text.replace(key, value)
        source = os.path.join(self.out, name + ".vbs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        module = "%s\\%s.qvb" % (self.own, name)
        self.wine.run(self.script_demo, "pack", winpath(source), module)
        return module, report

    def take_turn(self, user, steps):
        self.use_user(user)
        if steps == "share":
            self.turn += 1
            say("\n    -- %s: Sync Central (korvane.exe /kvshare plan.dwg /hide, turn %d)" % (user, self.turn))
            log = os.path.join(self.out, "turn%d_%s-output.txt" % (self.turn, user.lower()))
            code, output = self.wine.run_logged(log, "korvane.exe", "/kvshare", winpath(self.plan(user)), "/hide")
            expected, report = 0, None
        else:
            module, report = self.script(user, steps)
            say("\n    -- %s: %s (korvane.exe /runq, turn %d)" % (user, steps.replace(",", ", "), self.turn))
            code, output = self.wine.run_logged(report.replace("-report.txt", "-output.txt"), "korvane.exe", "/runq",
                                                module)
            expected = 42
        # A write opens the drawing in AutoCAD (the stand-in), which keeps its window until it is
        # closed: the turn's end closes everything the turn started.
        self.wine.stop()
        self.outputs.append((user, steps, output))
        for line in output.splitlines():
            if line.strip():
                say("       | " + line)
        if report and os.path.exists(report):
            with open(report, encoding="utf-16") as f:
                for line in f.read().splitlines():
                    say("       " + line)
        if code != expected:
            raise RoundError("%s's turn %d ended with exit code %d (%d when every step succeeded)" %
                             (user, self.turn, code, expected))

    def capture(self, name):
        self.use_user("Anna")
        source = os.path.join(self.out, "view.vbs")
        with open(source, "w", encoding="utf-8") as f:
            f.write('Sub Main\n    App.Documents.Open "%s"\n    App.Agent "Drawing", "Command", "KVHIST", ""\nEnd Sub\n'
                    % winpath(self.plan("Anna")))
        module = self.own + "\\view.qvb"
        self.wine.run(self.script_demo, "pack", winpath(source), module)
        code, out = self.wine.run(self.script_demo, "capture", module, name, "dialog", check=False)
        for line in out.strip().splitlines():
            say("    " + line)
        if code not in (0, 3):
            raise RoundError("the program's window could not be captured")
        pictures = [name] + ([name + "_dialog"] if code == 0 else [])
        for picture in pictures:
            shutil.copy(os.path.join(self.build, "captures", picture + ".png"), self.out)
        say("    pictures in %s (and %s): %s" % (self.out, os.path.join(self.build, "captures"),
                                                 ", ".join(p + ".png" for p in pictures)))
        if code == 3:
            raise RoundError("the version history dialog did not open over Anna's plan")


def drawing_facts(path):
    """What the round changed, as python3-ezdxf reads it: the room texts and the circle's layer."""
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    msp = doc.modelspace()
    texts = sorted(e.dxf.text for e in msp if e.dxftype() == "TEXT")
    circles = [e.dxf.layer for e in msp if e.dxftype() == "CIRCLE"]
    room2 = [e.dxf.layer for e in msp if e.dxftype() == "TEXT" and e.dxf.text == "Room 2"]
    return {"errors": len(auditor.errors), "entities": len(msp), "texts": texts, "circle layers": circles,
            "room 2 layer": room2}


def check(round_):
    anna, ben = drawing_facts(round_.exported("Anna")), drawing_facts(round_.exported("Ben"))
    say("    python3-ezdxf %s reads Anna's plan (exported to DXF): %d entities, audit %d errors; texts %s; circle on %s" % (
        ezdxf.__version__, anna["entities"], anna["errors"], ", ".join(anna["texts"]), ", ".join(anna["circle layers"])))
    failures = []
    if anna != ben:
        failures.append("Ben's plan differs from Anna's: %s" % ben)
    if anna["errors"]:
        failures.append("the merged plan has audit errors")
    for text in ("Kitchen", "Office", "Room 2", "Room 4", "Room 5"):
        if text not in anna["texts"]:
            failures.append("the merged plan lacks the text %r" % text)
    if anna["room 2 layer"] not in (["WALLS"], ["DOORS"]):
        failures.append("room 2's name is on neither user's layer: %s" % anna["room 2 layer"])
    if "WALLS" not in anna["circle layers"]:
        failures.append("Ben's circle is not on WALLS")
    # Anna's sync met the conflict, listed it in Resolve Conflicts and resolved it.
    shared = "\n".join(out for user, steps, out in round_.outputs if user == "Anna" and steps == "share")
    for text in ("Resolve Conflicts Workshare files (1) were modified by you and others",
                 "All workshare conflicts were resolved and synchronized."):
        if text not in shared:
            failures.append("Anna's sync did not say %r" % text)
    conflicts = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(round_.out, "kv-anna"))
                 for f in files if f == "project.conflicts"]
    for path in conflicts:
        with open(path, encoding="utf-8", errors="replace") as f:
            left = [line for line in f.read().splitlines() if line.strip()]
        say("    %s: %s" % (path, "; ".join(left) if left else "empty"))
    for failure in failures:
        say("    FAILED: " + failure)
    if not failures:
        say("    both plans agree and hold both users' edits; room 2's name is on %s" % anna["room 2 layer"][0])
    return not failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--capture")
    args = parser.parse_args()
    round_ = Round(args)
    try:
        round_.prepare()
        for user, steps in TURNS:
            round_.take_turn(user, steps)
        ok = check(round_)
        if ok and args.capture:
            round_.capture(args.capture)
    except (RoundError, subprocess.TimeoutExpired) as error:
        say("    FAILED: %s" % error)
        ok = False
    finally:
        round_.wine.stop()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
