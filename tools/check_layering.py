#!/usr/bin/env python3
"""Checks that the libraries depend one way.

Reads the folder list PYLON_SOURCE_DIRS of the top-level CMakeLists.txt and each listed folder's
pylon_library(<name> DEPS ... PRIVATE_DEPS ...) call, then fails (exit 1, one line per fault) when

- a folder's source includes a header of another folder whose library it does not declare as a
  dependency (direct dependencies only: what a file includes, its folder names), or a header of
  a folder that is not a library at all (tests/, tools/);
- a declared dependency is listed after the folder that declares it, so the list is not in
  dependency order (which also rules out cycles).

    tools/check_layering.py [ROOT]
"""

import os
import re
import sys

LIBRARY_CALL = re.compile(r"pylon_library\(\s*(\w+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
KEYWORDS = {"DEPS", "PRIVATE_DEPS", "EXCLUDE"}


def source_dirs(root):
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    match = re.search(r"set\(PYLON_SOURCE_DIRS([^)]*)\)", text)
    if not match:
        sys.exit("check_layering: no PYLON_SOURCE_DIRS in CMakeLists.txt")
    return match.group(1).split()


def library_of(root, folder):
    """(target name, declared pylon_ targets) of a folder, or None without a library."""
    path = os.path.join(root, folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return None
    match = LIBRARY_CALL.search(open(path, encoding="utf-8").read())
    if not match:
        return None
    deps, section = [], None
    for token in match.group(2).split():
        if token in KEYWORDS:
            section = token
        elif section in ("DEPS", "PRIVATE_DEPS") and token.startswith("pylon_"):
            deps.append(token)
    return "pylon_" + match.group(1), deps


def owner_folder(include, folders):
    """The library folder an include path names: the folder holding the header."""
    directory = os.path.dirname(include)
    return directory if directory in folders else None


def check(root):
    faults = []
    order = source_dirs(root)
    libraries = {}
    for folder in order:
        library = library_of(root, folder)
        if library:
            libraries[folder] = library
    folder_of_target = {target: folder for folder, (target, _) in libraries.items()}
    position = {folder: i for i, folder in enumerate(order)}

    for folder, (target, deps) in libraries.items():
        for dep in deps:
            dep_folder = folder_of_target.get(dep)
            if dep_folder is None:
                continue  # a target outside the source folders (a system library wrapper)
            if position[dep_folder] >= position[folder]:
                faults.append(f"{folder}: depends on {dep_folder}, which PYLON_SOURCE_DIRS "
                              f"lists after it")

        allowed = {folder} | {folder_of_target[d] for d in deps if d in folder_of_target}
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)):
            if not name.endswith((".h", ".cpp")):
                continue
            text = open(os.path.join(directory, name), encoding="utf-8").read()
            for include in INCLUDE.findall(text):
                if "/" not in include:
                    faults.append(f"{folder}/{name}: include \"{include}\" without its folder")
                    continue
                owner = owner_folder(include, libraries)
                if owner is None:
                    faults.append(f"{folder}/{name}: includes \"{include}\", which is in no "
                                  f"library folder")
                elif owner not in allowed:
                    faults.append(f"{folder}/{name}: includes \"{include}\" but {target} does "
                                  f"not declare {libraries[owner][0]}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
