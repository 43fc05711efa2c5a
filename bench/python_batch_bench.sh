#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# startoffset.run_batch beside startoffset-batch, in one run: the same
# --recursive batch over the same tree of 20,000 directories (bench/tree.sh),
# the program's rows to /dev/null and the module's taken one by one as Row
# objects, each a whole process (the interpreter's start included). The two
# alternate, each run with the other offset than the one before, so that
# every run writes and syncs every startoffset.txt; the best of five each.
# Target: the module at most 1.15 x the program.
# usage: bench/python_batch_bench.sh [BUILD_DIR] [DIRECTORIES] [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
count=${2:-20000}
jobs=${3:-$(nproc)}
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARTOFFSET_TESTS=OFF >/dev/null
cmake --build "$build" --target startoffset-batch startoffset_python >/dev/null
batch=$build/startoffset-batch
export PYTHONPATH=$build/python

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/tree.sh"
make_tree "$work/tree" "$count"

program() { "$batch" --quiet --recursive --jobs "$jobs" --offset "$1" "$work/tree" >/dev/null; }
module() {
  "$python" -c 'import sys, startoffset
rows = 0
for row in startoffset.run_batch(sys.argv[1], recursive=True, jobs=int(sys.argv[2]), offset=sys.argv[3]):
    rows += 1
assert rows == int(sys.argv[4]), rows' "$work/tree" "$jobs" "$1" "$count"
}
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
least() { printf '%s\n' "$@" | sort -n | head -n 1; }

program 1
module 0
program_times=() module_times=()
for _ in 1 2 3 4 5; do
  program_times+=("$(seconds program 1)")
  module_times+=("$(seconds module 0)")
done
a=$(least "${program_times[@]}")
b=$(least "${module_times[@]}")
echo "== $count directories, --recursive --jobs $jobs, every file rewritten and synced"
echo "startoffset-batch:     $a s (runs: ${program_times[*]})"
echo "startoffset.run_batch: $b s (runs: ${module_times[*]})"
awk -v a="$a" -v b="$b" 'BEGIN { r = b / a; printf "run_batch / startoffset-batch: %.2f x (target at most 1.15 x): %s\n", r, (r <= 1.15 ? "met" : "not met") }'
