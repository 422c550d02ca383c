"""The test data of the python checks: files and folders named relative to the source tree, the
shared samples beside it. A missing one ends the check as a failure (exit 1), never as a skip or an
empty pass, so that a wrong source or samples folder cannot pass green."""

import os
import sys


def test_data(source_dir, *parts):
    """The path of source_dir/parts...; ends the check with exit 1 when nothing is there."""
    path = os.path.normpath(os.path.join(os.path.abspath(source_dir), *parts))
    if not os.path.exists(path):
        print("missing test data: %s (--source-dir names the checkout; the shared samples lie in "
              "../shared beside it)" % path)
        sys.stdout.flush()
        sys.exit(1)
    return path


def samples_folder(source_dir):
    """The shared DXF samples (../shared/dxf-samples beside the source tree)."""
    return test_data(source_dir, os.pardir, "shared", "dxf-samples")
