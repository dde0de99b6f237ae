#!/usr/bin/env python3
"""The include-order check refuses an upward include and any include of App/ from outside it, and
passes includes down the order and across features."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "..", "scripts", "check-include-order.py")

FILES = {
    "App/Main.cpp": ["Shell/Root.h", "Chat/View.h", "Model/Store.h"],
    "Shell/Root.h": ["Chat/View.h", "Design/Button.h"],
    "Chat/View.h": ["Contacts/Picker.h", "Preferences/Values.h", "Model/Store.h"],
    "Contacts/Picker.h": ["Shell/Root.h"],                      # refused: feature > shell
    "Design/Button.h": ["Platform/Theme.h", "Chat/View.h"],     # refused: design > feature
    "Platform/Theme.h": ["App/Main.h"],                         # refused: outside App/
    "Model/Store.h": ["Calls/Call.h", "Services/Updater.h"],    # refused: model > services
    "Calls/Call.h": [],
}
REFUSED = {"Contacts/Picker.h -> Shell/Root.h", "Design/Button.h -> Chat/View.h",
           "Platform/Theme.h -> App/Main.h", "Model/Store.h -> Services/Updater.h"}


def run(tree):
    done = subprocess.run([sys.executable, check, tree], capture_output=True, text=True)
    return done.returncode, done.stdout


failed = False
with tempfile.TemporaryDirectory() as tree:
    for name, includes in FILES.items():
        os.makedirs(os.path.dirname(os.path.join(tree, "Tessarin", name)), exist_ok=True)
        with open(os.path.join(tree, "Tessarin", name), "w", encoding="utf-8") as f:
            f.write("".join(f'#include "Tessarin/{i}"\n' for i in includes))
    code, out = run(tree)
    named = {line.split(":")[0].removeprefix("Tessarin/") + " -> " + line.split("Tessarin/")[2].split(",")[0]
             for line in out.splitlines() if "above it" in line}
    if code != 1 or named != REFUSED:
        print(f"exit {code}, refused {sorted(named)}\n{out}")
        failed = True
sys.exit(1 if failed else 0)
