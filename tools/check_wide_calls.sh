#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Checks that no name passes through the ANSI code page on Windows: the
# Windows platform files (src/platform/*_win32.cpp and win32_*.h) call no
# 8-bit ("A") function of the system, which would map a name it cannot
# spell onto a look-alike (best fit: a fullwidth "．．" onto ".."), and a
# conversion to a code page that cannot be avoided asks for
# WC_NO_BEST_FIT_CHARS.
#
# An A call that takes and returns no name or text may be let through by
# naming it in `allowed` below, with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed=()
status=0
files=(src/platform/*_win32.cpp src/platform/win32_*.h)
for file in "${files[@]}"; do
  # A call of a system function whose name ends in "A": CreateFileA(,
  # FindFirstFileA(, GetCommandLineA(, FormatMessageA( ...
  while IFS=: read -r line call; do
    name=${call%(}
    name=${name%%[[:space:]]*}
    for ok in "${allowed[@]}"; do [[ $name == "$ok" ]] && continue 2; done
    echo "wide calls: $file:$line: $name, an 8-bit call (use ${name%A}W)" >&2
    status=1
  done < <(grep -noE '\b[A-Z][A-Za-z0-9]*[a-z0-9]A[[:space:]]*\(' "$file" || true)
  # The structures and fields of the 8-bit calls (WIN32_FIND_DATAA, AsciiChar).
  while IFS=: read -r line type; do
    echo "wide calls: $file:$line: $type, a structure or field of the 8-bit calls" >&2
    status=1
  done < <(grep -noE '\b(WIN32_FIND_DATAA|STARTUPINFOA|AsciiChar)\b' "$file" || true)
  # A conversion to a code page: never through best fit.
  while IFS=: read -r line _; do
    statement=$(sed -n "${line},\$p" "$file" | sed '/;/q')
    grep -q 'WC_NO_BEST_FIT_CHARS' <<<"$statement" || {
      echo "wide calls: $file:$line: WideCharToMultiByte without WC_NO_BEST_FIT_CHARS" >&2
      status=1
    }
  done < <(grep -noE '\bWideCharToMultiByte[[:space:]]*\(' "$file" || true)
done

((status == 0)) && echo "wide calls: ${#files[@]} Windows platform files call no 8-bit function"
exit $status
