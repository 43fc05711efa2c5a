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
its current directory). Beside it, a folder of names that a system's own
path resolution would change (trailing dots and spaces, a device name),
walked from ".", from "./" and from its name, named, in the long "\\?\"
form (a full path, shown as "<full>" in both builds' rows) and in a --from
list written by a Windows editor (a byte-order mark, CR LF); and the tool's
offset given as look-alikes of digits and signs. Every build's rows, exit
statuses, console lines, startoffset.txt bytes and the names in the whole
tree must be the Linux build's. A name holding ":" is the one difference
allowed: no Windows folder can hold it, so there it must be an error row
that writes nothing, where Linux runs it. Exits 1 on any difference and
shows it.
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
# Names that a system's path resolution strips or makes a device, in byte order.
AS_GIVEN = ["CON", "x", "x ", "x."]
COLON = "a:b"
# Fullwidth 2.5, the minus sign U+2212 before 5, fullwidth 1e2: no number.
OFFSETS = ["２.５", "−5", "１e２"]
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
    for i, name in enumerate(AS_GIVEN + [COLON]):
        directory = os.path.join(parent, "C" if name == COLON else "N", name)
        os.makedirs(directory)
        for file, text in (("fft.txt", f"7\r\n{143600 + i}\r\n"), ("sr.txt", SR)):
            with open(os.path.join(directory, file), "w", encoding="utf-8", newline="") as f:
                f.write(text)
    with open(os.path.join(parent, "windows-list.txt"), "wb") as f:
        f.write("\ufeff".encode() + "".join(f"N/{name}\r\n" for name in AS_GIVEN).encode())
    with open(os.path.join(parent, "colon-list.txt"), "w", encoding="utf-8") as f:
        f.write(f"C/{COLON}\n")


def every_name(parent, skip="C"):
    return sorted(os.path.relpath(os.path.join(top, name), parent)
                  for top, directories, files in os.walk(parent) for name in directories + files
                  if os.path.relpath(top, parent).split(os.sep)[0] != skip)


def full_form(build, path):
    """The long form of a full path as the build's system spells it."""
    if build.program("startoffset").endswith(".exe"):
        return "\\\\?\\Z:" + path.replace("/", "\\")
    return path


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

    as_given = os.path.join(parent, "N")
    full = full_form(build, as_given)
    separator = "/" if full == as_given else "\\"
    for how, arguments, cwd in (
            ("walked from .", ["-r", "."], as_given),
            ("walked from ./", ["-r", "./"], as_given),
            ("walked from its name", ["-r", "N"], parent),
            ("named", [f"N/{name}" for name in AS_GIVEN], parent),
            ("named in the long form", [full + separator + name for name in AS_GIVEN], parent),
            ("listed by a Windows editor", ["--from", "windows-list.txt"], parent)):
        for name in AS_GIVEN:
            path = os.path.join(as_given, name, "startoffset.txt")
            if os.path.exists(path):
                os.remove(path)
        run(f"batch over names as given, {how}", [build.program("startoffset-batch"), "--jobs",
                                                  "2", "--offset", "1.5"] + arguments, cwd)
        stdout, status = results[f"batch over names as given, {how}"]
        results[f"batch over names as given, {how}"] = (
            stdout.replace((full + separator).encode(), b"<full>/"), status)
        results[f"files after names as given, {how}"] = [
            read_output(os.path.join(as_given, name)) for name in AS_GIVEN]

    plain = os.path.join(parent, "T", "plain")
    for offset in OFFSETS:
        p = subprocess.run(build.emulator + [build.program("startoffset"), offset], cwd=plain,
                           capture_output=True, timeout=300, check=False, env=ENVIRONMENT)
        results[f"tool with the offset {offset}"] = (p.stdout, p.stderr.replace(b"\r\n", b"\n"),
                                                     p.returncode, read_output(plain))

    colon = os.path.join(parent, "C", COLON)
    for how, arguments in (("named", [f"C/{COLON}"]), ("listed", ["--from", "colon-list.txt"])):
        p = subprocess.run(build.emulator + [build.program("startoffset-batch"), "-q"] + arguments,
                           cwd=parent, capture_output=True, timeout=300, check=False,
                           env=ENVIRONMENT)
        results[f"colon {how}"] = (p.stdout, p.returncode, read_output(colon))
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
            differing = [key for key in reference
                         if not key.startswith("colon ") and results.get(key) != reference[key]]
            if build.program("startoffset").endswith(".exe"):
                # No Windows folder holds a name with ":": an error row, nothing written.
                row = f"C/{COLON},,,,,error,cannot read directory: ".encode()
                differing += [key for key in reference if key.startswith("colon ") and not (
                    row in results[key][0] and results[key][1:] == (1, None))]
            else:
                differing += [key for key in reference
                              if key.startswith("colon ") and results[key] != reference[key]]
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
