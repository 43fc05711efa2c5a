#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Measures startoffset-batch beside its floor (bench/batch_floor.c: only the
# same I/O per directory, on the same number of threads) over a tree of
# 20,000 directories, in one run, each pair alternately (bench/pair_timer):
#   the list of directories (--from, with --no-sync as the floor syncs
#   nothing) with 1, 4 and all jobs;
#   --dry-run with all jobs against --dry-run with 4;
#   --recursive with 1, 4 and all jobs against the floor with as many threads.
# The tree is on a tmpfs of its own (mounted when run as root, else
# /dev/shm), where the file system is not the limit; with BASE given, in a
# directory made under BASE instead (for a disk).
# usage: bench/batch_scaling.sh [BUILD_DIR] [PAIRS] [BASE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
pairs=${2:-15}
base=${3:-}
count=20000
cores=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARTOFFSET_BENCH=ON \
  -DSTARTOFFSET_TESTS=OFF >/dev/null
cmake --build "$build" --target startoffset-batch pair_timer >/dev/null
batch=$build/startoffset-batch
timer=$build/bench/pair_timer

mounted=""
if [[ -n $base ]]; then
  work=$(mktemp -d "$base/batch_scaling.XXXXXX")
elif [[ $(id -u) == 0 ]] && work=$(mktemp -d) && mount -t tmpfs -o size=2g tmpfs "$work"; then
  mounted=$work
else
  work=$(mktemp -d /dev/shm/batch_scaling.XXXXXX)
fi
cleanup() {
  if [[ -n $mounted ]]; then umount "$mounted"; fi
  rm -rf "$work"
}
trap cleanup EXIT
gcc -O2 -pthread "$root/bench/batch_floor.c" -o "$work/batch_floor"
echo "tree: $count directories in $work ($(df -T "$work" | awk 'NR == 2 { print $2 }'))," \
  "$cores processors, $pairs pairs each"

# The tree: at most 100 entries to a directory, the example's files with
# values that differ from one directory to the next; its list beside it.
. "$root/bench/tree.sh"
tree=$work/tree
make_tree "$tree" "$count"
list=$tree.list
# Every directory has its startoffset.txt before the first timed run.
"$batch" -q --from "$list" >/dev/null

# pair and rewriting (bench/pairs.sh).
. "$root/bench/pairs.sh"
pair_directory=$work
# The floor syncs nothing: nor does the batch here (bench/durable_bench.sh
# times the durable runs).
rewriting "$work/batch_rewriting" "$batch" "$work/flip" --no-sync

printf "%-44s %12s %12s   %s\n" "" "batch" "reference" "ratio"
for jobs in 1 4 "$cores"; do
  pair "--jobs $jobs against the floor" "$work/batch_rewriting" -q --jobs "$jobs" \
    --from "$list" -- "$work/batch_floor" "$jobs" "$list"
done
# A re-run over a tree that holds its values already rewrites nothing.
"$batch" -q --from "$list" >/dev/null
pair "a re-run, unchanged, against --dry-run" "$batch" -q --jobs "$cores" --from "$list" -- \
  "$batch" -q -n --jobs "$cores" --from "$list"
for jobs in 1 4 "$cores"; do
  pair "--recursive --jobs $jobs against the floor" "$work/batch_rewriting" -q --jobs "$jobs" \
    --recursive "$tree" -- "$work/batch_floor" "$jobs" "$list"
done
pair "--dry-run --jobs $cores against --jobs 4" "$batch" -q -n --jobs "$cores" --from "$list" -- \
  "$batch" -q -n --jobs 4 --from "$list"
