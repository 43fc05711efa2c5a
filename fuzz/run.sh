#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while, starting from the
# committed corpus. New crashes are left in the work directory; their inputs
# belong in fuzz/corpus/<target>/ once fixed.
#   fuzz/run.sh [SECONDS_PER_TARGET] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${2:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DSTARTOFFSET_FUZZ=ON \
  -DSTARTOFFSET_TESTS=OFF -DSTARTOFFSET_SANITIZE=address,undefined \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

work=$(mktemp -d)
total=0
status=0
for source in "$root"/fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  mkdir -p "$work/$target"
  seeds=()
  [[ -d $root/fuzz/corpus/$target ]] && seeds=("$root/fuzz/corpus/$target")
  log=$work/$target.log
  if ! (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" "${seeds[@]}") \
    >"$log" 2>&1; then
    echo "$target: FAILED, see $log and $work/$target-*" >&2
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' "$log" | tail -n 1)
  echo "$target: ${runs:-0} executions"
  total=$((total + ${runs:-0}))
done
echo "total: $total executions"
if ((status == 0)); then rm -rf "$work"; fi
exit "$status"
