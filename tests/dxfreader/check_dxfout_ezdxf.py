#!/usr/bin/python3
"""DXF written from snapshots (tests\\dxfwrite.exe under Wine) read by python3-ezdxf: each sample is
read, written back and loaded with ezdxf; the written file must load without errors, pass ezdxf's
audit without errors and hold the same entities (type and handle) as the sample. Exits 1 on a failure.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import ezdxf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from testdata import samples_folder  # noqa: E402  (the test data, failing when missing)

SAMPLES = [
    "ezdxf/integration_tests/data/small_r14.dxf",
    "sample-files/dxf/autocad2017/2Dhatch.dxf",
]


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def entities(doc):
    return [(e.dxftype(), e.dxf.handle) for e in doc.modelspace()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    samples = samples_folder(args.source_dir)
    env = dict(os.environ, KV_BUILD_DIR=args.build_dir)
    exe = os.path.join(args.build_dir, "tests", "dxfwrite.exe")
    failed = 0
    with tempfile.TemporaryDirectory() as temp:
        for i, name in enumerate(SAMPLES):
            source = os.path.join(samples, name)
            written = os.path.join(temp, "out%d.dxf" % i)
            proc = subprocess.run([os.path.join(args.source_dir, "tools", "wine-run"), exe, winpath(source),
                                   winpath(written)], env=env, capture_output=True, text=True, errors="replace",
                                  timeout=300)
            if proc.returncode != 0:
                print("FAIL %s: exit %d %s" % (name, proc.returncode, proc.stderr.strip()[-400:]))
                failed += 1
                continue
            try:
                doc = ezdxf.readfile(written)
            except Exception as error:  # every load error counts as a failure
                print("FAIL %s: ezdxf cannot read the written file: %s" % (name, error))
                failed += 1
                continue
            errors = doc.audit().errors
            expected = entities(ezdxf.readfile(source))
            if errors or entities(doc) != expected:
                print("FAIL %s: %d audit errors, %d of %d entities" % (name, len(errors), len(entities(doc)),
                                                                      len(expected)))
                failed += 1
            else:
                print("OK   %s: %d entities" % (name, len(expected)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
