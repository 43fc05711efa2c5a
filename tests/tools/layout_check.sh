#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The layout check on a copy of src/ with one include planted at a time:
# the copy as it is passes, and each plant fails it with the line that
# names the planted file.
#   tests/tools/layout_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/tools"
  cp -R "$root/src" "$work/tree/src"
  cp "$root/tools/check_layout.sh" "$work/tree/tools/"
}

copy
if ! bash "$work/tree/tools/check_layout.sh" >/dev/null 2>"$work/err"; then
  echo "layout_check: the unchanged copy fails:" >&2
  cat "$work/err" >&2
  status=1
fi

# Each plant: the file, the line put after its #pragma once (or its first
# include), and the words the failure must hold.
plants=(
  "src/batch/progress_line.h|#include \"batch/batch_program.h\"|includes the dispatch's header"
  "src/batch/batch_run.h|#include \"batch/batch_program.h\"|includes the dispatch's header"
  "src/batch/batch_services.h|#include \"batch/batch_program.h\"|includes the dispatch's header"
  "src/files/name_lookup.h|#include \"files/directory_files.h\"|in a circle of files/"
  "src/files/last_failure.cpp|#include \"files/replacement.h\"|in a circle of files/"
)
for plant in "${plants[@]}"; do
  IFS='|' read -r file line words <<<"$plant"
  copy
  if grep -qx '#pragma once' "$work/tree/$file"; then
    sed -i "0,/^#pragma once\$/s||#pragma once\n$line|" "$work/tree/$file"
  else
    sed -i "0,/^#include /s|^#include .*|&\n$line|" "$work/tree/$file"
  fi
  grep -qxF "$line" "$work/tree/$file" || { echo "layout_check: nothing planted in $file" >&2; status=1; continue; }
  if bash "$work/tree/tools/check_layout.sh" >/dev/null 2>"$work/err"; then
    echo "layout_check: $file with $line passes" >&2
    status=1
  elif ! grep -F "$file" "$work/err" | grep -qF "$words"; then
    echo "layout_check: $file with $line fails, but not for that:" >&2
    cat "$work/err" >&2
    status=1
  fi
done

((status == 0)) && echo "layout_check: ${#plants[@]} planted includes each caught"
exit $status
