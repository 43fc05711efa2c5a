#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Measures startoffset-batch beside its floor (bench/batch_floor.c: only the
# same I/O per directory, on the same number of threads) over a tree of
# 20,000 directories, in one run, each pair alternately (bench/pair_timer):
#   the list of directories (--from) with 1, 4 and all jobs;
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

# pair NAME COMMAND_A... -- COMMAND_B...: the medians and the ratio A/B.
pair() {
  local name=$1
  shift
  "$timer" "$pairs" "$work" "$@" | awk -v name="$name" '
    /^median A/ { a = $3 } /^median B/ { b = $3 } /^median ratio/ { r = $4 }
    END { printf "%-40s %8.1f ms %8.1f ms   %.2f x\n", name, a / 1000, b / 1000, r }'
}

# The batch leaves a "startoffset.txt" that already holds its bytes alone;
# the floor replaces every file on every run. So that both replace every
# file, each run of the batch gives the other offset (0, then 1) and so
# other bytes than the run before.
cat >"$work/batch_rewriting" <<EOF
#!/bin/sh
if [ -e "$work/flip" ]; then rm "$work/flip"; offset=1; else : >"$work/flip"; offset=0; fi
exec "$batch" -o "\$offset" "\$@"
EOF
chmod +x "$work/batch_rewriting"

printf "%-40s %11s %11s   %s\n" "" "batch" "reference" "ratio"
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
