#!/usr/bin/env python3
"""Runs tools/check_layering.py on small trees that each hold one fault, and on a clean one."""

import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))), "tools", "check_layering.py")

CLEAN = {
    "CMakeLists.txt": "set(PYLON_SOURCE_DIRS base mid top)\n",
    "base/CMakeLists.txt": "pylon_library(base)\n",
    "base/Base.h": "#pragma once\n",
    "mid/CMakeLists.txt": "pylon_library(mid DEPS pylon_base Threads::Threads)\n",
    "mid/Mid.cpp": '#include "base/Base.h"\n#include <vector>\n',
    "top/CMakeLists.txt": "pylon_library(top DEPS pylon_mid PRIVATE_DEPS pylon_base)\n",
    "top/Top.cpp": '#include "mid/Mid.h"\n#include "base/Base.h"\n#include "top/Top.h"\n',
}

# (what is wrong, files replaced in the clean tree, text the report must hold)
CASES = [
    ("include of an undeclared library", {"mid/Mid.cpp": '#include "top/Top.h"\n'},
     "mid/Mid.cpp: includes \"top/Top.h\" but pylon_mid does not declare pylon_top"),
    ("dependency listed after its user",
     {"CMakeLists.txt": "set(PYLON_SOURCE_DIRS mid base top)\n"},
     "mid: depends on base, which PYLON_SOURCE_DIRS lists after it"),
    ("header from a test folder", {"base/Base.h": '#include "tests/support/Rig.h"\n'},
     "in no library folder"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    failures = []
    code, out = run(CLEAN)
    if code != 0:
        failures.append(f"clean tree reported: {out}")
    for what, changes, expected in CASES:
        code, out = run({**CLEAN, **changes})
        if code != 1 or expected not in out:
            failures.append(f"{what}: exit {code}, report {out!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
