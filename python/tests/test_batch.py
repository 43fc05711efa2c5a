# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT
"""run_directory() and run_batch() against startoffset-batch's CSV over one tree."""

import _thread
import contextlib
import csv
import io
import math
import os
import shutil
import subprocess
import threading

import pytest

import startoffset
from conftest import EXAMPLE_FFT, EXAMPLE_SR

# Below the root "tree": each directory's files (None: the file is absent;
# a dict: a directory of that name holding those files).
TREE = {
    b"ok": {b"fft.txt": EXAMPLE_FFT, b"sr.txt": EXAMPLE_SR},
    b"no_sr": {b"fft.txt": EXAMPLE_FFT},
    b"output_is_directory": {b"fft.txt": EXAMPLE_FFT, b"sr.txt": EXAMPLE_SR,
                             b"startoffset.txt": {}},
    b"not_utf8_\xff\xfe": {b"fft.txt": EXAMPLE_FFT, b"sr.txt": b"0\r\n1\r\n1\r\n"},
    b'comma, "quote"\nand line': {b"fft.txt": b"7 1234\r\n", b"sr.txt": EXAMPLE_SR},
    b"deep": {b"er": {b"est": {b"fft.txt": b"7 5959", b"sr.txt": b"48000 512 9000"}}},
    b"empty": {},
}
TREE.update({b"many_%02d" % n: {b"fft.txt": b"7 %d" % (100 * n), b"sr.txt": EXAMPLE_SR}
             for n in range(12)})


def make(folder, entries):
    os.mkdir(folder)
    for name, content in entries.items():
        path = os.path.join(folder, name)
        if isinstance(content, dict):
            make(path, content)
        else:
            with open(path, "wb") as file:
                file.write(content)


def fresh_tree(work):
    """The tree anew at work/tree; its roots as the batch is given them."""
    root = os.path.join(os.fsencode(work), b"tree")
    shutil.rmtree(root, ignore_errors=True)
    make(root, TREE)
    names = sorted(TREE)
    return [b"tree/" + name for name in names] + [b"tree/gone"], [b"tree"]


def number(text):
    return float(text) if text else math.nan


def csv_rows(output):
    """The program's CSV as rows of the package (names decoded as os.fsdecode does)."""
    reader = csv.reader(io.StringIO(output.decode("utf-8", "surrogateescape"), newline=""))
    assert next(reader) == list(startoffset.COLUMNS)
    return [startoffset.Row(os.fsdecode(os.fsencode(r[0])), *map(number, r[1:5]), r[5], r[6])
            for r in reader]


def comparable(rows):
    """Rows with each NaN as its sign, so that rows compare with ==."""
    def value(field):
        if isinstance(field, float) and math.isnan(field):
            return ("nan", math.copysign(1.0, field))
        return field
    return [tuple(value(field) for field in row) for row in rows]


def program_arguments(recursive=False, jobs=None, offset="0", dry_run=False, sync=True,
                      shard=None):
    arguments = ["--quiet", "--offset", offset]
    if recursive:
        arguments.append("--recursive")
    if jobs is not None:
        arguments += ["--jobs", str(jobs)]
    if dry_run:
        arguments.append("--dry-run")
    if not sync:
        arguments.append("--no-sync")
    if shard is not None:
        arguments += ["--shard", "%d/%d" % shard]
    return arguments


def program_rows(batch, work, roots, **options):
    done = subprocess.run([batch, *program_arguments(**options), "--", *roots], cwd=work,
                          capture_output=True, check=False)
    assert done.returncode in (0, 1), done.stderr
    return csv_rows(done.stdout)


OPTIONS = [
    {},
    {"offset": "2.5", "jobs": 1},
    {"dry_run": True, "jobs": 3},
    {"sync": False},
    {"recursive": True},
    {"recursive": True, "jobs": 4, "offset": "-7"},
    {"recursive": True, "shard": (0, 3)},
    {"recursive": True, "shard": (2, 3), "jobs": 2},
    {"shard": (1, 2)},
]


@pytest.mark.parametrize("options", OPTIONS, ids=[repr(o) for o in OPTIONS])
@pytest.mark.parametrize("runs", [1, 2], ids=["first", "again"])
def test_run_batch_gives_the_programs_rows(batch, work, monkeypatch, options, runs):
    # A second run over the same tree finds the files unchanged (where the
    # first wrote them).
    monkeypatch.chdir(work)
    named, root = fresh_tree(work)
    roots = root if options.get("recursive") else named
    for _ in range(runs):
        expected = program_rows(batch, work, roots, **options)
    fresh_tree(work)
    for _ in range(runs):
        rows = list(startoffset.run_batch(roots, **options))
    assert comparable(rows) == comparable(expected)
    statuses = {row.status for row in rows}
    if "shard" not in options:
        assert statuses == {"ok", "warning", "error"}
        if runs == 2 and not options.get("dry_run"):
            assert any(row.detail == "unchanged" for row in rows)


def test_a_row_leads_back_to_its_directory(work, monkeypatch):
    monkeypatch.chdir(work)
    named, _ = fresh_tree(work)
    for row in startoffset.run_batch(named[:-1]):
        assert os.path.isdir(os.fsencode(row.directory))


def test_run_directory_is_the_programs_row_for_one_directory(batch, work, monkeypatch):
    monkeypatch.chdir(work)
    named, _ = fresh_tree(work)
    for name in named:
        fresh_tree(work)
        (expected,) = program_rows(batch, work, [name], offset="2.5", jobs=1)
        fresh_tree(work)
        row = startoffset.run_directory(os.fsdecode(name), offset="2.5")
        assert comparable([row]) == comparable([expected])
    fresh_tree(work)
    row = startoffset.run_directory(b"tree/ok", dry_run=True)
    assert row.status == "ok" and not os.path.exists(b"tree/ok/startoffset.txt")


def test_four_python_threads_at_once(batch, work, monkeypatch):
    monkeypatch.chdir(work)
    fresh_tree(work)
    expected = comparable(program_rows(batch, work, [b"tree"], recursive=True, dry_run=True))
    results = [None] * 4

    def run(index):
        results[index] = comparable(startoffset.run_batch(
            "tree", recursive=True, dry_run=True, jobs=index + 1))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


BIG = 20000


@pytest.fixture(scope="module")
def big_tree(tmp_path_factory):
    """BIG directories of the example's files, below 200 folders."""
    root = tmp_path_factory.mktemp("big")
    for n in range(BIG):
        folder = root / ("%03d" % (n // 100)) / ("%02d" % (n % 100))
        folder.mkdir(parents=True)
        (folder / "fft.txt").write_bytes(EXAMPLE_FFT)
        (folder / "sr.txt").write_bytes(EXAMPLE_SR)
    return root


def files_below(root):
    return [name for _, _, names in os.walk(root) for name in names]


# A KeyboardInterrupt in the loop's own code (after the first row), or while
# the generator waits for rows without the interpreter's lock (a timer's).
@pytest.mark.parametrize("when", ["in_the_loop", "while_waiting"])
def test_keyboard_interrupt_stops_the_batch_without_temporaries(big_tree, when):
    for folder, _, names in os.walk(big_tree):
        if "startoffset.txt" in names:
            os.remove(os.path.join(folder, "startoffset.txt"))
    seen = []
    timer = threading.Timer(0.25, _thread.interrupt_main)
    with pytest.raises(KeyboardInterrupt):
        with contextlib.closing(startoffset.run_batch(big_tree, recursive=True, jobs=1)) as rows:
            if when == "while_waiting":
                timer.start()
            for row in rows:
                seen.append(row)
                if when == "in_the_loop" and len(seen) == 1:
                    _thread.interrupt_main()
    timer.cancel()
    written = files_below(big_tree).count("startoffset.txt")
    assert len(seen) <= written < BIG
    assert set(files_below(big_tree)) == {"fft.txt", "sr.txt", "startoffset.txt"}
    for row in seen:
        assert row.status == "ok" and os.path.exists(os.path.join(row.directory, "startoffset.txt"))


def test_nothing_runs_before_the_first_row_is_asked_for(work):
    (work / "fft.txt").write_bytes(EXAMPLE_FFT)
    (work / "sr.txt").write_bytes(EXAMPLE_SR)
    rows = startoffset.run_batch(work)
    threading.Event().wait(0.3)
    assert not (work / "startoffset.txt").exists()
    rows.close()
    assert not (work / "startoffset.txt").exists()
    assert [row.status for row in startoffset.run_batch(work)] == ["ok"]
    expected = startoffset.compute(EXAMPLE_FFT, EXAMPLE_SR).file_text.encode()
    assert (work / "startoffset.txt").read_bytes() == expected


def test_the_batch_exit_status_ends_the_generator(work):
    rows = startoffset.run_batch([work / "gone"])
    assert next(rows).status == "error"
    with pytest.raises(StopIteration) as end:
        next(rows)
    assert end.value.value == 1


@pytest.mark.parametrize("arguments,error", [
    ({"roots": [1]}, TypeError),
    ({"roots": ".", "jobs": "4"}, TypeError),
    ({"roots": ".", "jobs": 0}, ValueError),
    ({"roots": ".", "dry_run": "yes"}, TypeError),
    ({"roots": ".", "shard": "3/2"}, ValueError),
    ({"roots": ".", "shard": [0, 2]}, TypeError),
    ({"roots": "a\0b"}, ValueError),
])
def test_bad_arguments_are_refused_at_the_call(arguments, error):
    with pytest.raises(error):
        startoffset.run_batch(**arguments)
