# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT
"""The programs the package is checked against, and a work folder per test."""

import os
import pathlib
import shutil

import pytest

EXAMPLE_FFT = b"7\r\n143512\r\n"
EXAMPLE_SR = b"44100\r\n4096\r\n100\r\n"


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (CTest sets it to the built program)")
    return path


@pytest.fixture(scope="session")
def tool():
    return _program("STARTOFFSET_TOOL")


@pytest.fixture(scope="session")
def batch():
    return _program("STARTOFFSET_BATCH")


@pytest.fixture
def work(request, tmp_path):
    """An empty folder of the test's own (below the build's work folder)."""
    base = os.environ.get("STARTOFFSET_TEST_WORK_DIR")
    if not base:
        return tmp_path
    folder = pathlib.Path(base) / request.node.name.replace("/", "_")[:100]
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder
