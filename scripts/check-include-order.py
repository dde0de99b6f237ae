#!/usr/bin/env python3
"""Refuses an include of the application layer that runs up its order of folders.

The folders of Tessarin/ depend one way:
    App > Shell > features > Design, Preferences, Services, Platform > Model > Calls
A file may include its own folder, folders of its own rank (features reach each other) and the
ranks below, so nothing outside App/ includes App/. Folders not named here are features.

Usage: check-include-order.py [TREE]   (TREE holds Tessarin/; default: .)
Exits 1 and names each refused include.
"""
import os
import re
import sys

RANK = {"App": 5, "Shell": 4, "Design": 2, "Preferences": 2, "Services": 2, "Platform": 2,
        "Resources": 2, "Model": 1, "Calls": 0}
FEATURE_RANK = 3
INCLUDE = re.compile(r'^\s*#\s*include\s+"Tessarin/([^"]+)"')


def rank(folder):
    return RANK.get(folder, FEATURE_RANK)


def refused(source, included):
    here, there = source.split("/")[0], included.split("/")[0]
    if here == there:
        return False
    return rank(there) > rank(here)


def upward_includes(tree):
    root = os.path.join(tree, "Tessarin")
    found = []
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            source = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match and refused(source, match.group(1)):
                        found.append((source, number, match.group(1)))
    return found


def main(arguments):
    tree = arguments[0] if arguments else "."
    found = upward_includes(tree)
    for source, number, included in found:
        print(f"Tessarin/{source}:{number}: includes Tessarin/{included}, above it in the order")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
