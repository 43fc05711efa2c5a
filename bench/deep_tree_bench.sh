#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Measures startoffset-batch --recursive over deep trees (bench/deep_tree.sh),
# each run under `ulimit -n 64` (or the LIMIT of the environment), with 1
# and with 4 jobs:
#   a chain of 10,000 directories, the example's files in the bottom one,
#   and one with the files in every one (a row each);
#   2,000 directories of 255-byte names with a sibling beside each.
# Prints for each the wall time (the median of PAIRS runs, alternating the
# two job counts), the rows, and the peak resident memory (GNU time).
# With BATCH given, that program is measured (an older build, say).
# usage: bench/deep_tree_bench.sh [BUILD_DIR] [PAIRS] [BATCH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
pairs=${2:-5}
batch=${3:-}
limit=${LIMIT:-64}
if [[ -z $batch ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARTOFFSET_TESTS=OFF >/dev/null
  cmake --build "$build" --target startoffset-batch >/dev/null
  batch=$build/startoffset-batch
fi
. "$root/bench/deep_tree.sh"
work=$(mktemp -d "${TMPDIR:-/dev/shm}/deep_tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/chain" "$work/rows" "$work/wide"
make_deep "$work/chain" 10000 d 0 0
make_deep "$work/rows" 10000 d 0 1
make_deep "$work/wide" 2000 "$(printf 'n%.0s' {1..255})" 1 0
echo "deep trees in $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')), $(nproc) processors," \
  "$pairs runs each, under ulimit -n $limit"

# run JOBS TREE: the seconds of one run; its rows and status in $work/last.
run() {
  local start end status=0
  start=$(date +%s%N)
  (ulimit -n "$limit" && exec "$batch" -q --jobs "$1" --recursive "$2") >"$work/rows.csv" || status=$?
  end=$(date +%s%N)
  echo "$(($(wc -l <"$work/rows.csv") - 1)) rows, status $status" >"$work/last"
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1000 }'; }

for tree in chain rows wide; do
  : >"$work/t1"
  : >"$work/t4"
  for ((i = 0; i < pairs; i++)); do
    run 1 "$work/$tree" >>"$work/t1"
    run 4 "$work/$tree" >>"$work/t4"
  done
  for jobs in 1 4; do
    run "$jobs" "$work/$tree" >/dev/null
    peak=$( (ulimit -n "$limit" && peak_kib "$batch" -q --jobs "$jobs" --recursive "$work/$tree") || echo failed)
    printf '%-6s --jobs %s  %9.1f ms  %-22s peak %s KiB\n' "$tree" "$jobs" \
      "$(median <"$work/t$jobs")" "$(cat "$work/last")" "$peak"
  done
done
