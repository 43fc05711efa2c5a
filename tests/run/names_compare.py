#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The startoffset authors
"""The programs of Windows builds over names that no ANSI code page holds, against a Linux build.

Usage: names_compare.py LINUX_BUILD WINDOWS_BUILD...

A tree of directories named in many scripts (CJK, Greek, Latin-1, a
fullwidth letter beside its ASCII twin, two fullwidth full stops, a
character outside the BMP) and one 400 characters deep, each with
parameter files of its own, and a symbolic link to one of them, is made
afresh for every build. The batch program goes over it with the names on
the command line (the link among them: a directory given is followed),
from a --from list in UTF-8 and with --recursive (which enters no link), in CSV and in JSON Lines; the tool runs
in each directory (but the deep one, which no Windows process can have as
its current directory). Every build's rows, exit statuses, console lines,
startoffset.txt bytes and the names in the whole tree must be the Linux
build's. Exits 1 on any difference and shows it.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from platform_compare import Build, read_output  # noqa: E402  # pylint: disable=wrong-import-position

import subprocess  # noqa: E402  # pylint: disable=wrong-import-order,wrong-import-position

DEEP = "deep/" + "/".join(chr(ord("a") + i) * 50 for i in range(8))
NAMES = ["録音", "Ωmega", "café", "ｐlain", "plain", "．．", "rec🎙", DEEP]
LINK = "link to 録音"
SR = "44100\r\n4096\r\n100\r\n"
# Wine reads the command line's names in the locale's character set.
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8", WINEDEBUG="-all")


def make_tree(parent):
    os.makedirs(parent)
    # The parent's own files, which a name mapped onto ".." would read.
    for name, text in (("fft.txt", "7\r\n100000\r\n"), ("sr.txt", SR)):
        with open(os.path.join(parent, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    for i, name in enumerate(NAMES):
        directory = os.path.join(parent, "T", name)
        os.makedirs(directory)
        for file, text in (("fft.txt", f"7\r\n{143520 + i}\r\n"), ("sr.txt", SR)):
            with open(os.path.join(directory, file), "w", encoding="utf-8", newline="") as f:
                f.write(text)
    os.symlink(NAMES[0], os.path.join(parent, "T", LINK))
    with open(os.path.join(parent, "list.txt"), "w", encoding="utf-8") as f:
        f.write("".join(f"T/{name}\n" for name in NAMES + [LINK]))


def every_name(parent):
    return sorted(os.path.relpath(os.path.join(top, name), parent)
                  for top, directories, files in os.walk(parent) for name in directories + files)


def outcomes(build, scratch):
    parent = os.path.join(scratch, build.name)
    make_tree(parent)
    results = {}

    def run(key, command, cwd):
        p = subprocess.run(build.emulator + command, cwd=cwd, capture_output=True, timeout=300,
                           check=False, env=ENVIRONMENT)
        results[key] = (p.stdout, p.returncode)

    for form in ("csv", "jsonl"):
        for how, arguments in (("named", [f"T/{name}" for name in NAMES + [LINK]]),
                               ("listed", ["--from", "list.txt"]),
                               ("walked", ["--recursive", "T"])):
            for name in NAMES:
                path = os.path.join(parent, "T", name, "startoffset.txt")
                if os.path.exists(path):
                    os.remove(path)
            run(f"batch {how} {form}", [build.program("startoffset-batch"), "--jobs", "2",
                                        "--format", form, "--offset", "1.5"] + arguments, parent)
            results[f"files after {how} {form}"] = [
                read_output(os.path.join(parent, "T", name)) for name in NAMES]
    for name in NAMES[:-1]:
        directory = os.path.join(parent, "T", name)
        run(f"tool in {name}", [build.program("startoffset"), "2.5"], directory)
        results[f"file of the tool in {name}"] = read_output(directory)
    results["names"] = every_name(parent)
    shutil.rmtree(parent)
    return results


def main():
    if len(sys.argv) < 3:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    builds = [Build(b) for b in sys.argv[1:]]
    scratch = tempfile.mkdtemp(prefix="startoffset-names-")
    failed = False
    try:
        reference = outcomes(builds[0], scratch)
        for build in builds[1:]:
            results = outcomes(build, scratch)
            differing = [key for key in reference if results.get(key) != reference[key]]
            for key in differing:
                print(f"{build.name} differs in {key}:\n  {builds[0].name}: {reference[key]!r:.800}\n"
                      f"  {build.name}: {results.get(key)!r:.800}")
            failed |= bool(differing)
            print(f"{build.name}: {len(reference) - len(differing)} of {len(reference)} outcomes "
                  f"as {builds[0].name}'s")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
