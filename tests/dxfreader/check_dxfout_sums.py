#!/usr/bin/python3
"""Every byte the DXF output writes, pinned: each drawing below is read into a snapshot and written
back (tests\\dxfwrite.exe under Wine, the drawing agent's write path) and the MD5 of the written file
must equal the one recorded in tests/fixtures/dxfout/written.md5. The drawings cover every shared
sample the reader takes, the releases stored in a code page (R12 to 2004: ANSI_1251/1252, dos850,
dos932), UTF-8 releases, binary groups (310, 1004) in lines of 254 characters, and records of tens of
thousands of groups. A change of the output shows here byte for byte; the recorded sums were taken
from the writer's output before it wrote into one buffer. --record writes the sums file anew (only on
purpose, after checking the new output). Exits 1 on a difference or failure.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from testdata import samples_folder, test_data  # noqa: E402  (the test data, failing when missing)

# (folder, drawing): folder "samples" is the shared samples, "repro" the shared malformed inputs,
# "fixtures" this tree's tests/fixtures/dxfout.
DRAWINGS = [
    ("samples", "ACadSharp/samples/dynamic-blocks/BLOCKVISIBILITYPARAMETER.dxf"),
    ("samples", "ACadSharp/samples/geolocation/geoloc_AC1021.dxf"),
    ("samples", "ACadSharp/samples/sample_AC1009_ascii.dxf"),
    ("samples", "ACadSharp/samples/sample_AC1015_ascii.dxf"),
    ("samples", "ACadSharp/samples/sample_AC1032_ascii.dxf"),
    ("samples", "dxf/test/resources/dimension-vertical.dxf"),
    ("samples", "dxf/test/resources/issue53.dxf"),
    ("samples", "ezdxf/docs/source/tutorials/src/geo/Graz_10km_3m.dxf"),
    ("samples", "ezdxf/examples/edgeminer/3_us_main.dxf"),
    ("samples", "ezdxf/examples_dxf/acad_table_with_blk_ref.dxf"),
    ("samples", "ezdxf/examples_dxf/columns_R2007.dxf"),
    ("samples", "ezdxf/examples_dxf/hatches_2.dxf"),
    ("samples", "ezdxf/examples_dxf/image/images.dxf"),
    ("samples", "ezdxf/examples_dxf/text.dxf"),
    ("samples", "ezdxf/examples_dxf/uncommon.dxf"),
    ("samples", "ezdxf/integration_tests/data/AC1003_LINE_Example.dxf"),
    ("samples", "ezdxf/integration_tests/data/POLI-ALL210_12.DXF"),
    ("samples", "ezdxf/integration_tests/data/duplicate_handles.dxf"),
    ("samples", "ezdxf/integration_tests/data/small_r13.dxf"),
    ("samples", "ezdxf/integration_tests/data/small_r14.dxf"),
    ("samples", "netDxf/TestDxfDocument/sample.dxf"),
    ("samples", "sample-files/dxf/autocad2017/2Dhatch.dxf"),
    ("samples", "sample-files/dxf/autocad2017/2Dmlines.dxf"),
    ("samples", "sample-files/dxf/autocad2017/empty2004.dxf"),
    ("samples", "sample-files/dxf/others/heart.dxf"),
    ("repro", "base-demo-A.dxf"),
    ("repro", "dxf-join-overflow-50.dxf"),
    ("repro", "dxf-lwpolyline-40000.dxf"),
    ("repro", "dxf-write-repeated-90-fuzzed.dxf"),
    ("fixtures", "text_ANSI_1251_R2004.dxf"),
    ("fixtures", "text_ANSI_1252_R2000.dxf"),
    ("fixtures", "text_utf8_R2018.dxf"),
]


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def folders(source_dir):
    return {
        "samples": samples_folder(source_dir),
        "repro": test_data(source_dir, os.pardir, "shared", "fuzz-repro"),
        "fixtures": test_data(source_dir, "tests", "fixtures", "dxfout"),
    }


def written_sums(args, temp):
    """(folder/drawing, MD5 of its written file) for every drawing; None for a failed write."""
    where = folders(args.source_dir)
    pairs, names = [], []
    for i, (folder, name) in enumerate(DRAWINGS):
        pairs += [winpath(test_data(where[folder], name)), winpath(os.path.join(temp, "out%d.dxf" % i))]
        names.append("%s/%s" % (folder, name))
    env = dict(os.environ, KV_BUILD_DIR=args.build_dir)
    exe = os.path.join(args.build_dir, "tests", "dxfwrite.exe")
    proc = subprocess.run([os.path.join(args.source_dir, "tools", "wine-run"), exe] + pairs, env=env,
                          capture_output=True, text=True, errors="replace", timeout=900)
    if proc.returncode != 0:
        print("dxfwrite exit %d: %s" % (proc.returncode, proc.stderr.strip()[-800:]))
    sums = []
    for i, name in enumerate(names):
        out = os.path.join(temp, "out%d.dxf" % i)
        sums.append((name, hashlib.md5(open(out, "rb").read()).hexdigest() if os.path.exists(out) else None))
    return sums


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--record", action="store_true")
    args = parser.parse_args()
    record = os.path.join(args.source_dir, "tests", "fixtures", "dxfout", "written.md5")
    with tempfile.TemporaryDirectory() as temp:
        sums = written_sums(args, temp)
    if args.record:
        if any(s is None for _, s in sums):
            print("not recorded: a drawing failed to write")
            return 1
        with open(record, "w") as f:
            f.writelines("%s  %s\n" % (s, name) for name, s in sums)
        return 0
    expected = {}
    for line in open(test_data(args.source_dir, "tests", "fixtures", "dxfout", "written.md5")):
        s, name = line.rstrip("\n").split("  ", 1)
        expected[name] = s
    failed = 0
    for name, s in sums:
        if s is None:
            print("FAIL %s: not written" % name)
        elif expected.get(name) != s:
            print("FAIL %s: written bytes differ (MD5 %s, recorded %s)" % (name, s, expected.get(name)))
        else:
            print("OK   %s" % name)
            continue
        failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
