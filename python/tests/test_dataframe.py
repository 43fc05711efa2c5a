# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT
"""to_dataframe() with pandas, and its ImportError without."""

import math
import sys

import pytest

import startoffset

ROWS = [
    startoffset.Row("a", 9.287982, 143512.0, 2107.356, 295.887, "ok", ""),
    startoffset.Row("gone", math.nan, math.nan, math.nan, math.nan, "error",
                    "cannot read directory: No such file or directory"),
]


def test_the_frame_has_the_csv_columns_and_numbers():
    pandas = pytest.importorskip("pandas")
    frame = startoffset.to_dataframe(iter(ROWS))
    assert list(frame.columns) == list(startoffset.COLUMNS)
    assert [str(frame[column].dtype) for column in ("span", "clock", "mark", "start_offset")] == \
        ["float64"] * 4
    assert list(frame[frame.status == "error"].directory) == ["gone"]
    assert frame.start_offset.isna().tolist() == [False, True]
    assert list(startoffset.to_dataframe([]).columns) == list(startoffset.COLUMNS)
    assert isinstance(frame, pandas.DataFrame)


def test_without_pandas_the_import_error_names_it(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # what an absent package gives
    with pytest.raises(ImportError, match="pandas") as error:
        startoffset.to_dataframe(ROWS)
    assert error.value.name == "pandas"
