# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT
"""startoffset: a recording's start offset, from Python.

The same computation as the ``startoffset`` tool and the same batch as
``startoffset-batch``, with the same bits, as Python objects:

compute(fft_text, sr_text, offset="0")
    What the tool computes from the bytes of ``fft.txt`` and ``sr.txt`` and
    its command-line text: a :class:`Result` with ``span``, ``clock``,
    ``mark`` and ``start_offset`` (floats holding the tool's exact float32
    values, a NaN's sign included), ``line`` (the console line as the tool
    prints it to a file or a pipe, without its CR LF), ``file_text`` (what
    ``startoffset.txt`` would hold) and ``notes`` (the lines the tool writes
    on standard error, e.g. ``startoffset: note: "2.5s": "s" is ignored; the
    offset is 2.5``). Any text gives a result, as the tool does; texts are
    ``str`` (encoded as UTF-8) or ``bytes``. No file is read or written.

run_directory(path, offset="0", dry_run=False, sync=True)
    What ``startoffset-batch`` does for one directory: reads its ``fft.txt``
    and ``sr.txt``, writes its ``startoffset.txt`` (not with ``dry_run``),
    and returns the :class:`Row` the batch prints for it.

run_batch(roots, recursive=False, jobs=None, offset="0", dry_run=False, sync=True, shard=None)
    A generator of the rows of ``startoffset-batch`` over ``roots`` (one
    path or several), in the batch's order, as the batch writes them (every
    200 ms or 64 KiB of rows). The batch runs on threads of its own, without
    the interpreter's lock. ``shard`` is ``"K/N"`` or ``(K, N)``, the batch's
    ``--shard``. A KeyboardInterrupt (Ctrl-C) while it waits stops the batch
    as SIGINT stops ``startoffset-batch``: the directories begun are
    finished, no temporary file is left, and the KeyboardInterrupt goes on.
    Closing the generator early (``break`` out of a loop, ``close()``) stops
    it the same way. When it ends, the generator's return value (the
    ``value`` of its StopIteration) is the batch's exit status.

to_dataframe(rows)
    The rows as a pandas DataFrame with the CSV's columns (needs pandas).

A row's fields are the columns of the batch's CSV: ``directory`` (the name
as given or found, ``os.fsdecode`` of its bytes, so ``os.fsencode`` gives
them back), ``span``, ``clock``, ``mark``, ``start_offset`` (floats, the
values of the row's texts as ``float()`` reads them; NaN where the CSV is
empty), ``status`` (``"ok"``, ``"warning"`` or ``"error"``) and ``detail``.

What it does not do: no ``--from`` list, no ``--output`` file and no JSON
Lines (a list is a Python list of roots; the rows are Python objects); no
progress line or summary; compute() does not answer ``--help`` or
``--version`` (its offset is always read as a number) and touches no file.
"""

from __future__ import annotations

import os
from typing import Any, Iterable, Iterator, NamedTuple, Optional, Tuple, Union

from . import _core

__all__ = ["Result", "Row", "compute", "run_directory", "run_batch", "to_dataframe", "COLUMNS"]

__version__ = "1.0.0"

#: The columns of the batch's CSV, in order.
COLUMNS = ("directory", "span", "clock", "mark", "start_offset", "status", "detail")


class Result(NamedTuple):
    """What the tool computes from one pair of parameter files."""

    span: float
    clock: float
    mark: float
    start_offset: float
    line: str
    file_text: str
    notes: list


class Row(NamedTuple):
    """One row of the batch: the fields of its CSV."""

    directory: str
    span: float
    clock: float
    mark: float
    start_offset: float
    status: str
    detail: str


def _text_bytes(value: Any, name: str) -> bytes:
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    raise TypeError(f"{name} must be str or bytes, not {type(value).__name__}")


def _offset_bytes(offset: Any) -> bytes:
    text = _text_bytes(offset, "offset")
    if b"\0" in text:
        raise ValueError("offset holds a NUL byte, which no command line can")
    return text


def _path_bytes(path: Any) -> bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"a directory must be str, bytes or os.PathLike, not {type(path).__name__}")
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("a directory name holds a NUL byte")
    return name


def _flag(value: Any, name: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be bool, not {type(value).__name__}")
    return value


def compute(fft_text: Union[str, bytes], sr_text: Union[str, bytes],
            offset: Union[str, bytes] = "0") -> Result:
    """The tool's computation over the texts of fft.txt and sr.txt.

    ``offset`` is the tool's command-line text (its arguments joined with
    blanks). Returns a :class:`Result`; see the module's help.
    """
    fft = _text_bytes(fft_text, "fft_text")
    sr = _text_bytes(sr_text, "sr_text")
    span, clock, mark, start_offset, line, file_text, notes = _core.compute(
        fft, sr, _offset_bytes(offset))
    return Result(span, clock, mark, start_offset, line, file_text, notes)


def _shard_text(shard: Any) -> Optional[str]:
    if shard is None:
        return None
    if isinstance(shard, str):
        return shard
    if isinstance(shard, tuple) and len(shard) == 2 and all(
            isinstance(part, int) and not isinstance(part, bool) for part in shard):
        return f"{shard[0]}/{shard[1]}"
    raise TypeError("shard must be None, 'K/N' or a tuple (K, N) of ints")


def _start(roots: Any, recursive: Any, jobs: Any, offset: Any, dry_run: Any, sync: Any,
           shard: Any) -> "_core.BatchRun":
    if isinstance(roots, (str, bytes, os.PathLike)):
        roots = [roots]
    names = [_path_bytes(root) for root in roots]
    if jobs is not None and (not isinstance(jobs, int) or isinstance(jobs, bool)):
        raise TypeError(f"jobs must be None or an int, not {type(jobs).__name__}")
    if jobs is not None and not 0 < jobs <= 1024:
        raise ValueError(f"jobs must be 1 to 1024, not {jobs}")
    return _core.BatchRun(names, _flag(recursive, "recursive"), jobs, _offset_bytes(offset),
                          _flag(dry_run, "dry_run"), _flag(sync, "sync"), _shard_text(shard))


def _rows(run: "_core.BatchRun") -> Iterator[Row]:
    make = Row._make
    try:
        while True:
            rows = run.take()
            if rows is None:
                return run.exit_status
            for row in rows:
                yield make(row)
    finally:
        run.close()


def run_batch(roots: Union[str, bytes, "os.PathLike[Any]", Iterable[Union[str, bytes, "os.PathLike[Any]"]]],
              recursive: bool = False, jobs: Optional[int] = None,
              offset: Union[str, bytes] = "0", dry_run: bool = False, sync: bool = True,
              shard: Union[None, str, Tuple[int, int]] = None) -> Iterator[Row]:
    """The rows of startoffset-batch over ``roots``, yielded as the batch writes them.

    The arguments are the batch's options: ``recursive`` (-r), ``jobs``
    (-j, default the processors the process may run on), ``offset`` (-o),
    ``dry_run`` (-n), ``sync`` (False: --no-sync) and ``shard`` (--shard,
    ``"K/N"`` or ``(K, N)``). What the batch refuses (a bad ``jobs`` or
    ``shard``, no root at all) is a ValueError at the call, in the batch's
    words. The batch starts when the first row is asked for. See the
    module's help for interrupts and the rows' fields.
    """
    return _rows(_start(roots, recursive, jobs, offset, dry_run, sync, shard))


def run_directory(path: Union[str, bytes, "os.PathLike[Any]"], offset: Union[str, bytes] = "0",
                  dry_run: bool = False, sync: bool = True) -> Row:
    """What startoffset-batch does for the one directory ``path``: its :class:`Row`."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be str, bytes or os.PathLike, not {type(path).__name__}")
    rows = list(_rows(_start([path], False, 1, offset, dry_run, sync, None)))
    return rows[0]


def to_dataframe(rows: Iterable[Row]) -> Any:
    """The rows as a pandas DataFrame whose columns are the CSV's (COLUMNS).

    Raises ImportError, naming pandas, where pandas is not installed
    (Debian: python3-pandas; pip: pandas).
    """
    try:
        import pandas
    except ImportError as error:
        raise ImportError("startoffset.to_dataframe needs pandas, which is not installed "
                          "(Debian: apt install python3-pandas; pip: pip install pandas)",
                          name="pandas") from error
    return pandas.DataFrame.from_records([tuple(row) for row in rows], columns=list(COLUMNS))
