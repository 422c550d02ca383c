#!/usr/bin/python3
"""Compares two DXF drawings object by object (by handle) and audits the first with ezdxf.

    compare_drawings.py MERGED.dxf EXPECTED.dxf

Numbers compare as numbers; the header's $HANDSEED is left out (an AutoCAD session takes handles of
its own). Prints each difference; exit code 0 when equal and the audit is clean, 1 otherwise."""
import sys

import ezdxf


def pairs(path):
    with open(path, encoding="utf-8-sig", errors="replace") as f:
        lines = f.read().splitlines()
    return [(int(lines[i]), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]


def objects(path):
    """Every object of the object sections by its handle, and the header variables."""
    found, header, section, current = {}, {}, None, None
    items = pairs(path)
    listed = []
    for i, (code, value) in enumerate(items):
        if code == 0:
            current = None
            if value == "SECTION":
                section = items[i + 1][1]
            elif section in ("TABLES", "BLOCKS", "ENTITIES", "OBJECTS") and value not in ("ENDSEC", "TABLE", "ENDTAB"):
                current = [(0, value)]
                listed.append(current)
        elif current is not None:
            current.append((code, value))
        elif section == "HEADER" and code == 9:
            header[value] = items[i + 1][1]
    for obj in listed:
        handle_code = 105 if obj[0][1] == "DIMSTYLE" else 5
        handle = next((v.upper() for c, v in obj if c == handle_code), None)
        if handle:
            found[handle] = obj
    return found, header


def same(a, b):
    if len(a) != len(b):
        return False
    for (ca, va), (cb, vb) in zip(a, b):
        if ca != cb:
            return False
        if va == vb:
            continue
        try:
            if abs(float(va) - float(vb)) > 1e-9 * max(1.0, abs(float(va))):
                return False
        except ValueError:
            return False
    return True


def main():
    merged, merged_header = objects(sys.argv[1])
    expected, expected_header = objects(sys.argv[2])
    problems = []
    for handle in sorted(set(merged) | set(expected), key=str):
        if handle not in merged:
            problems.append(f"missing {handle} {expected[handle][0][1]}")
        elif handle not in expected:
            problems.append(f"extra {handle} {merged[handle][0][1]}")
        elif not same(merged[handle], expected[handle]):
            problems.append(f"differs {handle}: {merged[handle]} != {expected[handle]}")
    doc = ezdxf.readfile(sys.argv[1])
    auditor = doc.audit()
    for error in auditor.errors:
        problems.append(f"audit: {error.message}")
    for p in problems:
        print(p)
    print(f"{len(merged)} objects, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
