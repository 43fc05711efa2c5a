#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The startoffset authors
"""The tool and the batch program of other builds against a reference build.

Usage: platform_compare.py [--runs N] REFERENCE_BUILD BUILD...

Each run is a directory of generated parameter files (NaNs, infinities, zero
rates, numbers beyond float32, base prefixes, missing and short files) and a
generated command line; every build's tool runs in a copy of it, under the
emulator that the build's tests use. Standard output, standard error, the
exit status and the bytes of startoffset.txt must be the reference's. Then
the batch program of each build goes over trees of 50 such directories
(CSV or JSON lines, an offset from the same pool): its rows, its exit status
and every startoffset.txt must be the reference's. Exits 1 on any
difference and shows the first few.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

NUMBERS = [
    "0", "-0", "1", "-1", "2.5", "44100", "4096", "100", "143512", "7", "nan", "-nan", "NaN",
    "nan(123)", "-nan(x)", "nan.", "-nan.", "inf", "-inf", "infinity", "-Infinity", "inf.",
    "1e39", "-1e39", "3.4e38", "-3.4e38", "1e-46", "-1e-46", "1e-40", "-1e-45", "&HFFFFFFFF",
    "&H7FFFFFFF", "&H80000000", "1.5D2", "0x1p-149", "0x1.fffffep127", "-0x1p128", "2147483648",
    "-2147483649", "99999999999", "1e308", "1e309", "-1e309", "123456789", "0.1", "-600", "600",
    "599.99997", "&", "-", "x", "", "1e10", "-1e10", "214748.3647", "2147483647", "-2147483648",
    "1E", "&O777", "&B101", "9223372036854775807", "18446744073709551615", "65536", "46341",
]
BATCH_TREE = 50


def number(r):
    if r.random() < 0.7:
        return r.choice(NUMBERS)
    value = r.choice([r.randint(0, 10 ** r.randint(1, 12)), r.uniform(-1e6, 1e6),
                      r.random() * 10 ** r.randint(-50, 50)])
    return r.choice(["", "-"]) + str(value)


def generated_case(seed):
    r = random.Random(seed)
    separator = r.choice(["\r\n", "\n", ",", " "])
    case = {"args": [] if r.random() < 0.3 else [number(r) for _ in range(r.choice([1, 1, 1, 2]))]}
    if r.random() < 0.9:
        case["fft"] = separator.join([number(r), number(r)][: r.choice([0, 1, 2, 2, 2, 2])])
    if r.random() < 0.85:
        case["sr"] = separator.join(
            [number(r), number(r), number(r)][: r.choice([0, 1, 2, 3, 3, 3, 3])])
    for name in ("fft", "sr"):
        if name in case:
            case[name] += separator
    return case


def write_case(directory, case):
    os.makedirs(directory)
    for name in ("fft", "sr"):
        if name in case:
            with open(os.path.join(directory, name + ".txt"), "w", encoding="latin-1") as f:
                f.write(case[name])


def read_output(directory):
    path = os.path.join(directory, "startoffset.txt")
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class Build:
    def __init__(self, directory):
        self.directory = os.path.abspath(directory)
        self.name = os.path.basename(self.directory)
        # The emulator is what CTest puts before the test binary.
        listing = json.loads(subprocess.run(
            ["ctest", "--test-dir", self.directory, "--show-only=json-v1"],
            check=True, capture_output=True, text=True).stdout)
        command = next(t["command"] for t in listing["tests"] if t["name"] == "numeric_tests")
        self.emulator = command[:-1]

    def program(self, name):
        path = os.path.join(self.directory, name)
        return path + ".exe" if os.path.exists(path + ".exe") else path


def compare_runs(builds, seeds, scratch):
    def one(seed):
        case = generated_case(seed)
        results = []
        for build in builds:
            directory = os.path.join(scratch, f"run{seed}", build.name)
            write_case(directory, case)
            p = subprocess.run(build.emulator + [build.program("startoffset")] + case["args"],
                               cwd=directory, capture_output=True, timeout=120, check=False)
            results.append((p.stdout, p.stderr, p.returncode, read_output(directory)))
        shutil.rmtree(os.path.join(scratch, f"run{seed}"))
        return seed, case, results

    with ThreadPoolExecutor(8) as pool:
        return list(pool.map(one, seeds))


def compare_trees(builds, seeds, scratch):
    def one(tree):
        r = random.Random(-1 - tree)
        offset = r.choice(NUMBERS)
        form = r.choice(["csv", "jsonl"])
        tree_seeds = seeds[tree * BATCH_TREE:(tree + 1) * BATCH_TREE]
        results = []
        for build in builds:
            base = os.path.join(scratch, f"tree{tree}", build.name)
            for seed in tree_seeds:
                write_case(os.path.join(base, f"d{seed:06}"), generated_case(seed))
            p = subprocess.run(
                build.emulator + [build.program("startoffset-batch"), "--jobs", "1",
                                  "--format", form, "--offset", offset, "--recursive", "."],
                cwd=base, capture_output=True, timeout=600, check=False)
            files = [read_output(os.path.join(base, f"d{seed:06}")) for seed in tree_seeds]
            results.append((p.stdout, p.returncode, files))
        shutil.rmtree(os.path.join(scratch, f"tree{tree}"))
        return tree, {"offset": offset, "format": form}, results

    with ThreadPoolExecutor(8) as pool:
        return list(pool.map(one, range(len(seeds) // BATCH_TREE)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("reference")
    parser.add_argument("builds", nargs="+")
    arguments = parser.parse_args()
    builds = [Build(arguments.reference)] + [Build(b) for b in arguments.builds]
    seeds = list(range(arguments.runs))
    failed = False
    scratch = tempfile.mkdtemp(prefix="startoffset-compare-")
    try:
        for what, results in (("runs", compare_runs(builds, seeds, scratch)),
                              ("batch trees", compare_trees(builds, seeds, scratch))):
            differing = {b.name: 0 for b in builds[1:]}
            for key, case, outcome in results:
                for build, result in zip(builds[1:], outcome[1:]):
                    if result == outcome[0]:
                        continue
                    differing[build.name] += 1
                    if differing[build.name] <= 3:
                        print(f"{build.name} differs in {what} {key}: {json.dumps(case)}\n"
                              f"  {builds[0].name}: {outcome[0]!r:.600}\n"
                              f"  {build.name}: {result!r:.600}")
            failed |= any(differing.values())
            print(f"{len(results)} {what}; differing from {builds[0].name}: {differing}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
