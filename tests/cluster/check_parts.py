#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

"""Checks the parts of a sharded startoffset-batch run against one dry run.

    check_parts.py [--rerun] [--held | --lost] [--cut K,...] REFERENCE PARTS_DIR N TREE [MERGED]

REFERENCE is the output of one `startoffset-batch --dry-run --recursive` of
the tree TREE, taken before the sharded run; PARTS_DIR holds part-0 ...
part-(N-1) (.csv or .jsonl, as REFERENCE). A directory's shard is the
FNV-1a hash (64 bits) of its path below TREE (names joined by "/", "." for
TREE itself) modulo N. Checks that:

- each part is there, starts with the reference's header (CSV) and part K
  holds the reference's rows of shard K in the reference's order, so that
  the parts together hold every row once (a missing part, or one holding
  another shard's rows, is named as such);
- every directory of a row that is not an error holds startoffset.txt with
  that row's start offset as its bytes, and no other startoffset.txt or
  temporary file (.startoffset.txt.*.tmp) is in TREE, the root the rows'
  names start with, and no temporary file (a name that starts with a dot)
  in PARTS_DIR;
- MERGED, the parts merged into one report as contrib/cluster.md says, holds the
  reference's lines (its rows and one header), in any order.

A dry run reports what the run does without writing: on a tree without
startoffset.txt files the two give the same rows, status and detail
included, so every column is compared. With --rerun a shard may have run
twice (a task requeued after its node was lost): a row's detail may then
end in "unchanged", for a file that the first attempt had written already,
and the count of such rows is given for each part. With --cut, the shards
listed were cut short (timed out, cancelled) or their parts spoilt on
purpose: their parts are not read, and
a directory of theirs may have no startoffset.txt, but one that it has must
hold the row's value, whole. With --held, an attempt that hangs still
holds temporary files in TREE and PARTS_DIR: they are counted, not refused.
With --lost, an attempt was lost with its node (its link cut first), and the
temporary files it was writing may be left on the file server, in TREE and
PARTS_DIR: they are counted, not refused. No later attempt may take them
for leftovers: by the file system's clock they are too young.
"""

import csv
import io
import json
import os
import sys

FIELDS = ["directory", "span", "clock", "mark", "start_offset", "status", "detail"]


def read_rows(path):
    """The header (None for JSON Lines) and the rows of a report, as lists."""
    with open(path, "rb") as stream:
        data = stream.read()
    if path.endswith(".jsonl"):
        rows = []
        for line in data.decode("utf-8").splitlines():
            record = json.loads(line)
            if list(record) != FIELDS:
                raise SystemExit(f"{path}: keys {list(record)}, not {FIELDS}")
            rows.append([record[name] for name in FIELDS])
        return None, rows
    records = list(csv.reader(io.StringIO(data.decode("utf-8", "surrogateescape"), newline="")))
    if not records:
        raise SystemExit(f"{path}: empty, not even a header")
    return records[0], records[1:]


UNCHANGED = "unchanged"


def shard_key(directory, tree):
    """The directory's path below TREE, as the batch hashes it."""
    if directory == tree:
        return b"."
    prefix = tree.rstrip("/") + "/"
    if not directory.startswith(prefix):
        raise SystemExit(f"{directory}: not below {tree}")
    return directory[len(prefix):].encode("utf-8", "surrogateescape")


def fnv1a64(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def first_run(row):
    """The row as the first run over the tree gives it: no "unchanged"."""
    detail = row[6]
    if detail == UNCHANGED:
        detail = ""
    elif detail.endswith("; " + UNCHANGED):
        detail = detail[: -len("; " + UNCHANGED)]
    return row[:6] + [detail]


def fail(message, problems):
    print(f"check_parts: {message}", file=sys.stderr)
    for problem in problems[:10]:
        print(f"  {problem}", file=sys.stderr)
    if len(problems) > 10:
        print(f"  ... {len(problems) - 10} more", file=sys.stderr)
    sys.exit(1)


def main():
    arguments = sys.argv[1:]
    rerun = arguments[:1] == ["--rerun"]
    if rerun:
        arguments = arguments[1:]
    held = arguments[:1] == ["--held"]
    lost = arguments[:1] == ["--lost"]
    if held or lost:
        arguments = arguments[1:]
    cut = set()
    if arguments[:1] == ["--cut"]:
        cut = {int(k) for k in arguments[1].split(",")}
        arguments = arguments[2:]
    if len(arguments) not in (4, 5):
        raise SystemExit(__doc__)
    reference_path, parts_dir, count, tree = arguments[0], arguments[1], int(arguments[2]), arguments[3]
    merged_path = arguments[4] if len(arguments) == 5 else None
    extension = os.path.splitext(reference_path)[1]
    header, reference = read_rows(reference_path)
    if header is not None and header != FIELDS:
        fail(f"the reference's header is {header}", [])
    problems = []
    # Which shard a directory belongs to, to name the shard whose rows a
    # part holds when they are not its own.
    shard_of = {row[0]: fnv1a64(shard_key(row[0], tree)) % count for row in reference}
    unchanged = {}

    for k in range(count):
        if k in cut:
            continue
        name = f"part-{k}{extension}"
        part_path = os.path.join(parts_dir, name)
        if not os.path.isfile(part_path):
            problems.append(f"{name} is missing: shard {k}/{count} left no part")
            continue
        part_header, rows = read_rows(part_path)
        if part_header != header:
            problems.append(f"{name}: header {part_header}, not {header}")
        if rerun:
            unchanged[k] = sum(1 for row in rows if row[6].endswith(UNCHANGED))
            rows = [first_run(row) for row in rows]
        expected = [row for row in reference if shard_of[row[0]] == k]
        shards = {shard_of.get(row[0]) for row in rows}
        if rows and k not in shards:
            named = sorted(f"{j}/{count}" for j in shards if j is not None) or ["no shard"]
            problems.append(f"{name} holds the rows of shard {', '.join(named)}, not of shard {k}/{count}")
        elif rows != expected:
            for position, (got, want) in enumerate(zip(rows, expected)):
                if got != want:
                    problems.append(f"{name} row {position + 1}: {got}, not {want}")
                    break
            if len(rows) != len(expected):
                problems.append(f"{name}: {len(rows)} rows, not {len(expected)}")
    if problems:
        fail("the parts are not the reference's rows, every N-th in order", problems)

    # Every file the rows say was written holds the row's start offset.
    written = {}
    optional = set()
    for row in reference:
        if row[5] != "error":
            path = os.path.join(row[0], "startoffset.txt")
            written[path] = row[4].encode()
            if shard_of[row[0]] in cut:
                optional.add(path)
    found = {}
    leftovers = []
    for directory, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(directory, name)
            if name == "startoffset.txt":
                with open(path, "rb") as stream:
                    found[path] = stream.read()
            elif name.startswith(".startoffset.txt.") and name.endswith(".tmp"):
                leftovers.append(path)
    for path, value in written.items():
        if path not in found:
            if path not in optional:
                problems.append(f"{path}: missing")
        elif found[path] != value:
            problems.append(f"{path}: holds {found[path]!r}, not {value!r}")
    problems += [f"{path}: written, but no row says so" for path in found if path not in written]
    leftovers += [os.path.join(parts_dir, name) for name in sorted(os.listdir(parts_dir))
                  if name.startswith(".")]
    if not held and not lost:
        problems += [f"{path}: a temporary file left behind" for path in leftovers]
    if problems:
        fail("the files in the tree are not those the rows report", problems)

    if merged_path is not None:
        merged_header, merged = read_rows(merged_path)
        if rerun:
            merged = [first_run(row) for row in merged]
        if merged_header != header or sorted(merged) != sorted(reference):
            fail(f"{merged_path}: the merged report does not hold the dry run's lines, one header", [])

    statuses = {}
    for row in reference:
        statuses[row[5]] = statuses.get(row[5], 0) + 1
    summary = ", ".join(f"{n} {status}" for status, n in sorted(statuses.items()))
    if cut:
        print(f"ok: shard {', '.join(str(k) for k in sorted(cut))} of {count} left out: {len(found)} of"
              f" {len(written)} startoffset.txt there, each the row's value; the other parts hold their"
              f" rows of the dry run, in its order; no temporary file")
    else:
        sizes = "/".join(str(sum(1 for j in shard_of.values() if j == k)) for k in range(count))
        print(f"ok: {count} parts, {len(reference)} rows ({summary}); part K holds the dry run's rows"
              f" of shard K ({sizes}), in its order; {len(found)} startoffset.txt, each the row's value;"
              f" {'temporaries held' if held else 'temporaries counted' if lost else 'no temporary file'}"
              + ("; the merged report holds the dry run's lines" if merged_path else ""))
    if held:
        print(f"{len(leftovers)} temporary files of the attempt that hangs left in place")
    if lost:
        in_parts = sum(1 for path in leftovers if os.path.dirname(path) == parts_dir.rstrip("/"))
        print(f"{len(leftovers) - in_parts} temporary files in the tree and {in_parts} in the parts' folder"
              f" left by the lost attempts")
    for k, n in sorted(unchanged.items()):
        if n:
            print(f"part-{k}{extension}: {n} of {sum(1 for j in shard_of.values() if j == k)} rows unchanged"
                  f" (written by an earlier attempt)")


if __name__ == "__main__":
    main()
