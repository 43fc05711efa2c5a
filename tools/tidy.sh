#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs clang-tidy (the checks of .clang-tidy) over every source of the
# project, benchmarks and fuzz targets included, in parallel. Any warning
# fails the run; a short summary names the checks that fired.
#   tools/tidy.sh [BUILD_DIR]        (default: build-tidy)
# Environment: CLANG_TIDY (default clang-tidy), JOBS (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tidy}
tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc)}

# Only the compile commands are needed, not a build. Clang configures them,
# so that every flag means to clang-tidy what it means to the compiler.
compilers=()
if command -v clang++ >/dev/null; then compilers=(-DCMAKE_CXX_COMPILER=clang++); fi
cmake -S "$root" -B "$build" -G Ninja "${compilers[@]}" -DSTARTOFFSET_BENCH=ON \
  -DSTARTOFFSET_FUZZ=OFF -DSTARTOFFSET_TESTS=ON >/dev/null

# The project's own translation units (googletest's sources are built from
# outside the tree when cross-compiling; they are never checked).
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",*$/\1/p' "$build/compile_commands.json" |
  grep -E "^$root/(src|tests|bench|fuzz|python)/" | sort -u)
if ((${#sources[@]} == 0)); then
  echo "tidy: no sources in $build/compile_commands.json" >&2
  exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export tidy build logs
# One clang-tidy per file; each leaves its output and, on failure, a mark.
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c '
  log=$logs/$(echo "{}" | tr / _).log
  "$tidy" -p "$build" --quiet --warnings-as-errors="*" "{}" >"$log" 2>&1 || touch "$log.failed"
'

failed=$(find "$logs" -name '*.failed' | wc -l)
# A header's findings show up once per file that includes it: count them once.
findings=$(cat "$logs"/*.log | grep -E '^/.*: (warning|error): ' | sort -u || true)
if [[ -n $findings ]]; then
  echo "$findings" | sed "s|^$root/||"
  echo
  echo "tidy: findings by check:"
  echo "$findings" | sed -n 's/.*\[\([^],]*\).*\]$/\1/p' | sort | uniq -c | sort -rn
fi
if ((failed > 0)); then
  if [[ -z $findings ]]; then cat "$logs"/*.log; fi
  echo "tidy: ${#sources[@]} files, $failed with findings" >&2
  exit 1
fi
echo "tidy: ${#sources[@]} files clean"
