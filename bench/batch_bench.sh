#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Measures startoffset-batch beside the ways it replaces, in one run:
#   10,000 directories (the example's files, varied values):
#     startoffset-batch --jobs 1 against a shell loop running the tool in
#     each directory, and --jobs $(nproc) against xargs -P $(nproc) over
#     the tool; the time per directory;
#   peak resident memory of a --recursive run over 10,000 and over 100,000
#     directories (it must not grow with the number of directories).
# usage: bench/batch_bench.sh [BUILD_DIR] [DIRECTORIES]
# Needs GNU time (/usr/bin/time) for the peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
count=${2:-10000}
cores=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARTOFFSET_BENCH=ON \
  -DSTARTOFFSET_TESTS=OFF >/dev/null
cmake --build "$build" --target startoffset startoffset-batch >/dev/null
tool=$build/startoffset
batch=$build/startoffset-batch

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_tree DIR N (bench/tree.sh).
. "$root/bench/tree.sh"

# seconds COMMAND...: the wall time of one run, in seconds.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

# best COMMAND...: the least wall time of three runs.
best() {
  local least="" t
  for _ in 1 2 3; do
    t=$(seconds "$@")
    if [[ -z $least ]] || awk -v a="$t" -v b="$least" 'BEGIN { exit !(a < b) }'; then least=$t; fi
  done
  echo "$least"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_directory() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.1f us", t * 1e6 / n }'; }

shell_loop() {
  while IFS= read -r directory; do (cd "$directory" && "$tool" >/dev/null); done <"$work/tree.list"
}
xargs_parallel() {
  # shellcheck disable=SC2016 # $0 and $1 belong to the inner shell
  xargs -d '\n' -P "$cores" -I{} sh -c 'cd "$1" && exec "$0" >/dev/null' "$tool" {} \
    <"$work/tree.list"
}
batch_list() {
  xargs -d '\n' "$batch" --jobs "$1" <"$work/tree.list"
}

echo "== $count directories"
make_tree "$work/tree" "$count"
loop=$(seconds shell_loop)
one=$(best batch_list 1)
xargs_time=$(best xargs_parallel)
all=$(best batch_list "$cores")
walked=$(best "$batch" --jobs "$cores" --recursive "$work/tree")
echo "shell loop over the tool:             $loop s ($(per_directory "$loop" "$count") a directory)"
echo "startoffset-batch --jobs 1:           $one s ($(per_directory "$one" "$count") a directory)," \
  "$(ratio "$loop" "$one") x the loop"
echo "xargs -P $cores over the tool:          $xargs_time s ($(per_directory "$xargs_time" "$count"))"
echo "startoffset-batch --jobs $cores:          $all s ($(per_directory "$all" "$count") a directory)," \
  "$(ratio "$xargs_time" "$all") x xargs -P"
echo "startoffset-batch --jobs $cores --recursive: $walked s"
# The rows are the same bytes for one job and for all.
walk() { "$batch" --recursive --jobs "$1" "$work/tree" 2>/dev/null || true; }
cmp <(walk 1) <(walk "$cores") && echo "rows: the same bytes for --jobs 1 and --jobs $cores"

if [[ -x /usr/bin/time ]]; then
  echo "== peak resident memory of a --recursive run"
  # peak JOBS DIR: the median of five runs (with several jobs, which
  # threads' allocation arenas a run touches varies by a few hundred KiB).
  peak() {
    for _ in 1 2 3 4 5; do
      /usr/bin/time -f '%M' -o "$work/rss" "$batch" --jobs "$1" --recursive "$2" >/dev/null \
        2>&1 || true
      tail -n 1 "$work/rss"
    done | sort -n | sed -n 3p
  }
  make_tree "$work/big" $((count * 10))
  for jobs in 1 "$cores"; do
    small=$(peak "$jobs" "$work/tree")
    large=$(peak "$jobs" "$work/big")
    echo "--jobs $jobs: $count directories $small KiB, $((count * 10)) directories $large KiB" \
      "($(ratio "$large" "$small") x)"
  done
else
  echo "== peak memory: skipped (no GNU time in /usr/bin/time)"
fi
