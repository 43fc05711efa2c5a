# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

import os
from typing import Any, Generator, Iterable, List, NamedTuple, Optional, Tuple, Union

_Text = Union[str, bytes]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

__version__: str
COLUMNS: Tuple[str, str, str, str, str, str, str]

class Result(NamedTuple):
    span: float
    clock: float
    mark: float
    start_offset: float
    line: str
    file_text: str
    notes: List[str]

class Row(NamedTuple):
    directory: str
    span: float
    clock: float
    mark: float
    start_offset: float
    status: str
    detail: str

def compute(fft_text: _Text, sr_text: _Text, offset: _Text = ...) -> Result: ...
def run_directory(path: _Path, offset: _Text = ..., dry_run: bool = ..., sync: bool = ...) -> Row: ...
def run_batch(
    roots: Union[_Path, Iterable[_Path]],
    recursive: bool = ...,
    jobs: Optional[int] = ...,
    offset: _Text = ...,
    dry_run: bool = ...,
    sync: bool = ...,
    shard: Union[None, str, Tuple[int, int]] = ...,
) -> Generator[Row, None, Optional[int]]: ...
def to_dataframe(rows: Iterable[Row]) -> Any: ...
