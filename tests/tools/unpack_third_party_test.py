#!/usr/bin/env python3
"""Runs tools/unpack-third-party.sh into scratch folders: from the release archives, from an
upstream download (served from a local folder), and with neither, which must say what is missing."""

import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPO, "tools", "unpack-third-party.sh")
ARCHIVES = os.environ.get("PYLON_THIRD_PARTY_ARCHIVES",
                          os.path.join(os.path.dirname(REPO), "shared", "third_party"))
LVGL = "lvgl-8.2.0.tar.gz"
LVGL_SUM = "8f9cce087abfb0dde91010cd39c0990972292fb72b00acb8ca853ee0adc56a88"
DRIVERS = "lv_drivers-8.2.0-fbdev.tar.gz"
# Upstream tag archives, relative to the download base.
TAGS = {LVGL: "lvgl/archive/refs/tags/v8.2.0.tar.gz",
        DRIVERS: "lv_drivers/archive/refs/tags/v8.2.0.tar.gz"}

failures = []


def run(scratch, archives, upstream):
    env = dict(os.environ, PYLON_THIRD_PARTY_ARCHIVES=archives,
               PYLON_THIRD_PARTY_DEST=os.path.join(scratch, "dest"),
               PYLON_THIRD_PARTY_UPSTREAM=upstream)
    return subprocess.run(["bash", SCRIPT], env=env, capture_output=True, text=True, timeout=300)


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def make_upstream(scratch, tamper):
    """An upstream as the tag archives look: the release archives' files plus files the build
    does not use; with tamper, one source file of the graphics library changed."""
    base = os.path.join(scratch, "upstream")
    for archive, tag in TAGS.items():
        unpacked = os.path.join(scratch, "u-" + archive)
        with tarfile.open(os.path.join(ARCHIVES, archive)) as tar:
            tar.extractall(unpacked)
        top = os.path.join(unpacked, os.listdir(unpacked)[0])
        os.makedirs(os.path.join(top, "demos"), exist_ok=True)
        with open(os.path.join(top, "demos", "unused.c"), "w") as f:
            f.write("int unused;\n")
        if tamper and archive == LVGL:
            with open(os.path.join(top, "src", "core", "lv_obj.c"), "a") as f:
                f.write("/* changed */\n")
        target = os.path.join(base, tag)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with tarfile.open(target, "w:gz") as tar:
            tar.add(top, arcname=os.path.basename(top))
    return "file://" + base


def main():
    have_archives = all(os.path.isfile(os.path.join(ARCHIVES, a)) for a in (LVGL, DRIVERS))

    with tempfile.TemporaryDirectory() as scratch:
        # Neither archives nor a reachable upstream (nothing listens on the discard port).
        empty = os.path.join(scratch, "empty")
        os.mkdir(empty)
        r = run(scratch, empty, "http://127.0.0.1:9")
        check("no archives, no network: fails", r.returncode != 0, r.stderr)
        for text in (f"{LVGL} is missing", LVGL_SUM, f"in {empty}", "PYLON_THIRD_PARTY_ARCHIVES"):
            check("no archives, no network: says " + text, text in r.stderr, r.stderr)

    if not have_archives:
        print(f"release archives not at {ARCHIVES}: only the no-archive case ran")
    else:
        with tempfile.TemporaryDirectory() as scratch:
            r = run(scratch, ARCHIVES, "http://127.0.0.1:9")
            dest = os.path.join(scratch, "dest")
            check("archives present: succeeds", r.returncode == 0, r.stderr)
            check("archives present: unpacked",
                  os.path.isfile(os.path.join(dest, "lvgl-8.2.0", "lvgl.h")) and
                  os.path.isfile(os.path.join(dest, "lv_drivers-8.2.0", "display", "fbdev.c")))

        with tempfile.TemporaryDirectory() as scratch:
            empty = os.path.join(scratch, "empty")
            os.mkdir(empty)
            r = run(scratch, empty, make_upstream(scratch, tamper=False))
            dest = os.path.join(scratch, "dest")
            check("download: succeeds", r.returncode == 0, r.stderr)
            check("download: unpacked",
                  os.path.isfile(os.path.join(dest, "lvgl-8.2.0", "src", "core", "lv_obj.c")) and
                  os.path.isfile(os.path.join(dest, "lv_drivers-8.2.0", "display", "fbdev.h")))
            check("download: keeps only the checked files",
                  not os.path.exists(os.path.join(dest, "lvgl-8.2.0", "demos")))

        with tempfile.TemporaryDirectory() as scratch:
            empty = os.path.join(scratch, "empty")
            os.mkdir(empty)
            r = run(scratch, empty, make_upstream(scratch, tamper=True))
            dest = os.path.join(scratch, "dest")
            check("changed download: fails", r.returncode != 0, r.stderr)
            check("changed download: says so", "does not match" in r.stderr, r.stderr)
            check("changed download: nothing unpacked",
                  not os.path.exists(os.path.join(dest, "lvgl-8.2.0")))

        with tempfile.TemporaryDirectory() as scratch:
            wrong = os.path.join(scratch, "wrong")
            os.mkdir(wrong)
            shutil.copy(os.path.join(ARCHIVES, DRIVERS), os.path.join(wrong, LVGL))
            r = run(scratch, wrong, "http://127.0.0.1:9")
            check("wrong archive: fails", r.returncode != 0, r.stderr)
            check("wrong archive: says so", "checksum mismatch" in r.stderr and LVGL_SUM in r.stderr,
                  r.stderr)

    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
