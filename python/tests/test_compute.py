# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT
"""compute() against the tool's own bytes: its line, startoffset.txt, its notes."""

import math
import struct
import subprocess

import pytest

import startoffset
from conftest import EXAMPLE_FFT, EXAMPLE_SR


def tool_run(tool, folder, fft, sr, arguments):
    """The tool's stdout, startoffset.txt and stderr lines, run in `folder`."""
    folder.mkdir(exist_ok=True)
    (folder / "fft.txt").write_bytes(fft)
    (folder / "sr.txt").write_bytes(sr)
    done = subprocess.run([tool, *arguments], cwd=folder, capture_output=True, check=True)
    return done.stdout, (folder / "startoffset.txt").read_bytes(), done.stderr.decode().splitlines()


def text_sign(text):
    return -1.0 if text.startswith("-") else 1.0


# (name, fft.txt, sr.txt, the tool's arguments)
CASES = [
    ("worked_example", EXAMPLE_FFT, EXAMPLE_SR, ["2.5"]),
    ("no_argument", EXAMPLE_FFT, EXAMPLE_SR, []),
    ("arguments_joined", EXAMPLE_FFT, EXAMPLE_SR, ["1", "2"]),
    ("blank_arguments", EXAMPLE_FFT, EXAMPLE_SR, [" ", "  ", ""]),
    ("leading_tab_kept", EXAMPLE_FFT, EXAMPLE_SR, ["\t5"]),
    ("offset_beyond_float32", EXAMPLE_FFT, EXAMPLE_SR, ["1e39"]),
    ("offset_nan", EXAMPLE_FFT, EXAMPLE_SR, ["nan"]),
    ("offset_minus_nan", EXAMPLE_FFT, EXAMPLE_SR, ["-nan"]),
    ("offset_hex_float", EXAMPLE_FFT, EXAMPLE_SR, ["0x1p4"]),
    ("offset_base_prefix", EXAMPLE_FFT, EXAMPLE_SR, ["&HFF"]),
    ("offset_typo_note", EXAMPLE_FFT, EXAMPLE_SR, ["--hepl"]),
    ("offset_unit_note", EXAMPLE_FFT, EXAMPLE_SR, ["2.5s"]),
    ("offset_control_note", EXAMPLE_FFT, EXAMPLE_SR, ["1\x01" + "x" * 60]),
    ("stamp_nan", b"7\r\nnan.\r\n", EXAMPLE_SR, []),
    ("stamp_beyond_float32", b"7\r\n1e39\r\n", EXAMPLE_SR, []),
    ("stamp_rounded_to_float32", b"7\r\n123456789\r\n", EXAMPLE_SR, []),
    ("rate_nan", EXAMPLE_FFT, b"nan.\r\n4096\r\n100\r\n", []),
    ("rate_zero", EXAMPLE_FFT, b"0\r\n4096\r\n100\r\n", []),
    ("byte_order_mark", b"\xef\xbb\xbf7\r\n143512\r\n", EXAMPLE_SR, []),
    ("bytes_0_and_255", b"7\0\xff\r\n143512\r\n", EXAMPLE_SR, []),
    ("end_mark_ends_input", b"7\r\n143512\x1a99\r\n", EXAMPLE_SR, []),
    ("cr_only_line_ends", b"7\r143512\r", b"44100\r4096\r100", []),
    ("mixed_line_ends", b"7\n143512\r\n", b"44100\r4096\n100\r\n", []),
    ("short_sr", EXAMPLE_FFT, b"44100\r\n", []),
    # Hostile texts.
    ("empty_files", b"", b"", []),
    ("nul_bytes", b"\0" * 64, b"\0\0\0\r\n\0", []),
    ("one_mib", b"7\r\n" + b"9" * (1 << 20), b"44100 " * ((1 << 20) // 6), []),
    ("invalid_utf8", b"\xc3\x28\xff\xfe 143512\r\n", b"\xed\xa0\x80 44100\r\n4096\r\n100", []),
    ("base_prefixes", b"&HFF,&O17\r\n", b"&B101 &17 &H7FFFFFFF\r\n", []),
    ("exponent_letters", b"1.5D2 1.5E2\r\n", b"4.41e4\r\n4096.5\r\n99.5\r\n", []),
    ("quoted_items", b'"7, 8" "143512"\r\n', b'"44100",4096,,100\r\n', []),
    ("signs_and_points", b"-7 -.5\r\n", b"+44100 -4096 .5e3\r\n", []),
    ("long_item_cut", b"7 " + b"1" * 70 + b"\r\n", b"1" * 67 + b"44100 4096 100", []),
    ("file_only_numbers", b"0x10 inf\r\n", b"nan infinity 1e400\r\n", []),
]


@pytest.mark.parametrize("name,fft,sr,arguments", CASES, ids=[case[0] for case in CASES])
def test_compute_gives_the_tools_bytes(tool, work, name, fft, sr, arguments):
    line, file_bytes, notes = tool_run(tool, work / name, fft, sr, arguments)
    result = startoffset.compute(fft, sr, " ".join(arguments))
    assert (result.line + "\r\n").encode() == line
    assert result.file_text.encode() == file_bytes
    assert result.notes == notes
    # The numbers are float32 values; a NaN has the sign that its text shows.
    values = (result.span, result.clock, result.mark, result.start_offset)
    for value, text in zip(values, result.line.split()):
        if math.isnan(value):
            assert text.endswith("nan") and math.copysign(1.0, value) == text_sign(text)
        else:
            assert struct.unpack("f", struct.pack("f", value))[0] == value


def test_str_and_bytes_give_one_result():
    as_bytes = startoffset.compute(EXAMPLE_FFT, EXAMPLE_SR, b"2.5")
    as_text = startoffset.compute(EXAMPLE_FFT.decode(), EXAMPLE_SR.decode(), "2.5")
    assert as_bytes == as_text
    # The exact float32 of the run, not the nearest one to its text 295.887.
    assert as_text.start_offset == 295.886962890625
    assert startoffset.compute(EXAMPLE_FFT, EXAMPLE_SR) == startoffset.compute(EXAMPLE_FFT, EXAMPLE_SR, "")


@pytest.mark.parametrize("arguments", [(1, b""), (b"", None), (b"", b"", 2.5), ([], b"")])
def test_a_wrong_type_is_a_type_error(arguments):
    with pytest.raises(TypeError):
        startoffset.compute(*arguments)


def test_an_offset_holding_nul_is_refused():
    with pytest.raises(ValueError, match="NUL"):
        startoffset.compute(EXAMPLE_FFT, EXAMPLE_SR, "2\0.5")
