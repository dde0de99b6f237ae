#!/usr/bin/env python3
"""The awaited-temporaries check reports exactly the lines of its refused sample marked "refused",
and nothing of its allowed sample."""
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "..", "scripts", "check-awaited-temporaries.py")


def reported(sample):
    run = subprocess.run([sys.executable, check, "--quiet", os.path.join(here, sample)],
                         capture_output=True, text=True)
    lines = sorted(int(m.group(1)) for m in re.finditer(r"\.sample:(\d+): ", run.stdout))
    return run.returncode, lines, run.stdout


failed = False
with open(os.path.join(here, "awaited-temporaries-refused.sample"), encoding="utf-8") as f:
    marked = [n for n, line in enumerate(f, 1) if line.rstrip().endswith("// refused")]
code, lines, text = reported("awaited-temporaries-refused.sample")
if code != 1 or lines != marked:
    print(f"refused sample: exit {code}, reported lines {lines}, marked lines {marked}\n{text}")
    failed = True
code, lines, text = reported("awaited-temporaries-allowed.sample")
if code != 0 or lines:
    print(f"allowed sample: exit {code}, reported\n{text}")
    failed = True
sys.exit(1 if failed else 0)
