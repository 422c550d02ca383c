#!/usr/bin/python3
"""Every ASCII DXF of the shared samples: the object count of our reader's snapshot (tests\\dxfcount.exe
under Wine) against the objects python3-ezdxf's plain tag loader reads from the same file, plus the
snapshot's audit result. Prints a table; exits 1 on a mismatch or a failed read.

One snapshot row per object: every group-0 tag (SECTION, ENDSEC, TABLE, ENDTAB, BLOCK, ENDBLK and EOF
included) and, in the HEADER section, every header variable (group 9). A file that ends with ENDSEC
gets its EOF from the reader, so the tag count adds one there. Comments (999) are no objects.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

from ezdxf.lldxf.tagger import ascii_tags_loader

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from testdata import samples_folder, test_data  # noqa: E402  (the test data, failing when missing)

# Files left out of the comparison, with the reason; the reader's failure on each is checked by
# dxfreader_test (DamagedSampleFailsWithItsReason, BinaryDxfFailsLoudly).
EXCLUDED = {
    "ezdxf/integration_tests/data/recover01.dxf": "damaged (no $ACADVER); the reader refuses it",
    "ezdxf/integration_tests/data/bin_dxf_r14.dxf": "binary DXF; the reader refuses it",
}


def ezdxf_count(path):
    """Objects as our reader forms them, from ezdxf's tag stream (no recovery)."""
    count = 0
    in_header = False
    expect_name = False
    last = None
    # Latin-1 keeps every byte; only the line structure matters for the count.
    with open(path, "rt", encoding="latin-1") as stream:
        for tag in ascii_tags_loader(stream, skip_comments=True):
            code, value = tag.code, tag.value.strip()
            if expect_name:
                expect_name = False
                if code == 2:
                    in_header = value.upper() == "HEADER"
            if code == 0:
                count += 1
                if value == "SECTION":
                    expect_name = True
                elif value == "ENDSEC":
                    in_header = False
            elif code == 9 and in_header:
                count += 1
            last = (code, value)
    if last == (0, "ENDSEC"):
        count += 1
    return count


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_reader(args, path):
    env = dict(os.environ, KV_BUILD_DIR=args.build_dir)
    exe = os.path.join(args.build_dir, "tests", "dxfcount.exe")
    proc = subprocess.run([os.path.join(args.source_dir, "tools", "wine-run"), exe, winpath(path)],
                          env=env, capture_output=True, text=True, errors="replace", timeout=300)
    m = re.search(r"objects=(\d+) audit=(OK|FAIL)", proc.stdout)
    if proc.returncode != 0 or not m:
        return None, None, "exit %d: %s" % (proc.returncode, (proc.stdout + proc.stderr).strip()[-400:])
    # The audit's own messages (progress left out), the first few and the total.
    audit = [l[len("audit: "):] for l in proc.stderr.splitlines()
             if l.startswith("audit: ") and not l.startswith("audit: Scanning ")]
    note = "; ".join(audit[:3]) + ("; ... (%d messages)" % len(audit) if len(audit) > 3 else "")
    return int(m.group(1)), m.group(2), note


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--samples", help="default: ../shared/dxf-samples beside the source folder")
    args = parser.parse_args()
    samples = test_data(args.samples) if args.samples else samples_folder(args.source_dir)

    files = []
    for root, _, names in os.walk(samples):
        for name in names:
            if name.lower().endswith(".dxf"):
                files.append(os.path.relpath(os.path.join(root, name), samples).replace(os.sep, "/"))
    files.sort()
    if not files:
        print("no DXF samples in " + samples)
        return 1

    compared = [f for f in files if f not in EXCLUDED]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        ours = dict(zip(compared, pool.map(lambda f: run_reader(args, os.path.join(samples, f)), compared)))

    failures = 0
    width = max(len(f) for f in files)
    print("%-*s %8s %8s  %-5s  %s" % (width, "file", "ours", "ezdxf", "audit", "note"))
    for f in files:
        if f in EXCLUDED:
            print("%-*s %8s %8s  %-5s  excluded: %s" % (width, f, "-", "-", "-", EXCLUDED[f]))
            continue
        try:
            theirs = ezdxf_count(os.path.join(samples, f))
        except Exception as e:  # a structure error of an ASCII sample is a finding, not a skip
            theirs = None
            note_ez = "ezdxf: %s" % e
        else:
            note_ez = ""
        n, audit, note = ours[f]
        ok = n is not None and theirs is not None and n == theirs
        failures += not ok
        status = "" if ok else "MISMATCH " if n is not None and theirs is not None else "FAILED "
        print("%-*s %8s %8s  %-5s  %s%s%s" % (width, f, n if n is not None else "-", theirs if theirs is not None else "-",
                                              audit or "-", status, note_ez, note))
    print("%d files compared, %d excluded, %d failed" % (len(compared), len(files) - len(compared), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
