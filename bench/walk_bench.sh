#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Measures startoffset-batch --recursive beside the walking floor
# (bench/walk_floor.c: a walk that opens and lists each directory once, on
# the thread that runs it, and in each directory with the files the same
# I/O as the list floors, and nothing else), in one run, each pair
# alternately (bench/pair_timer), on a tmpfs and on an ext4 file system on
# a loop device in a file on the disk (as root; else /dev/shm and a
# directory on the disk), with 1, 4 and all jobs:
#   over a tree of COUNT directories (bench/tree.sh): the durable run
#   against the walking floor's two phases (blocks of 64: the new files,
#   one syncfs, the renames, one syncfs), --no-sync against the walking
#   floor without syncs, and the walking floor against the two-phase list
#   floor (bench/durable_floor.c, reading a list of the same directories),
#   for the floor's own cost of the walk;
#   over a chain of 10,000 directories, the example's files in the bottom
#   one (bench/deep_tree.sh): durable and --no-sync against the floor.
# The loop device's file is made in DISK_DIR (/var/tmp unless set). Every
# mount and loop device it made is undone on exit, a failed or
# interrupted run's too.
# usage: bench/walk_bench.sh [BUILD_DIR] [PAIRS] [COUNT] [tmpfs|ext4]
# (the last: only on that file system; the chain takes three times PAIRS)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
pairs=${2:-11}
count=${3:-20000}
only=${4:-}
cores=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARTOFFSET_BENCH=ON \
  -DSTARTOFFSET_TESTS=OFF >/dev/null
cmake --build "$build" --target startoffset-batch pair_timer >/dev/null
batch=$build/startoffset-batch
timer=$build/bench/pair_timer

work=$(mktemp -d)
disk=""
places=()
mounts=()
cleanup() {
  set +e
  local place
  for place in "${mounts[@]}"; do umount "$place" || umount -l "$place"; done
  # Every loop device on the file, one attached before an interruption too.
  if [[ -n $disk ]]; then
    losetup -j "$disk" | cut -d: -f1 | while read -r device; do losetup -d "$device"; done
  fi
  rm -rf "$work" "$disk" "${shm:-}" "${disk_place:-}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
gcc -O2 -pthread "$root/bench/walk_floor.c" -o "$work/walk_floor"
gcc -O2 -pthread "$root/bench/durable_floor.c" -o "$work/durable_floor"

if [[ $(id -u) == 0 ]]; then
  mkdir "$work/tmpfs" "$work/ext4"
  mount -t tmpfs -o size=2g tmpfs "$work/tmpfs" && mounts+=("$work/tmpfs")
  disk=$(mktemp "${DISK_DIR:-/var/tmp}/walk_bench.XXXXXX.disk")
  truncate -s 2G "$disk"
  loop=$(losetup -f --show "$disk")
  mkfs.ext4 -q -F "$loop"
  mount "$loop" "$work/ext4" && mounts+=("$work/ext4")
  places=("$work/tmpfs" "$work/ext4")
else
  shm=$(mktemp -d /dev/shm/walk_bench.XXXXXX)
  disk_place=$(mktemp -d "$root/.walk_bench.XXXXXX")
  places=("$shm" "$disk_place")
fi
[[ $only == tmpfs ]] && places=("${places[0]}")
[[ $only == ext4 ]] && places=("${places[1]}")

. "$root/bench/tree.sh"
. "$root/bench/deep_tree.sh"
# pair and rewriting (bench/pairs.sh).
. "$root/bench/pairs.sh"

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for place in "${places[@]}"; do
  pair_directory=$place
  echo "== $(df -T "$place" | awk 'NR == 2 { print $2 }') ($place), $cores processors," \
    "$count directories and a chain of 10,000, $pairs pairs each (the chain $((pairs * 3)))"
  printf "%-48s %12s %12s   %s\n" "" "measured" "reference" "ratio"
  make_tree "$place/tree" "$count"
  mkdir "$place/chain"
  make_deep "$place/chain" 10000 d 0 0
  list=$place/tree.list
  "$batch" -q --recursive "$place/tree" "$place/chain" >/dev/null
  # The floor's bytes, so that the first timed run of the batch rewrites
  # every file too (the batch leaves one alone that holds its bytes).
  "$work/walk_floor" --no-sync 1 "$place/tree"
  "$work/walk_floor" --no-sync 1 "$place/chain"
  # Each run writes other bytes than the run before, of either program.
  rewriting "$place/batch_rewriting" "$batch" "$place/flip"
  for jobs in 1 4 "$cores"; do
    pair "tree --jobs $jobs / the walking floor" "$place/batch_rewriting" -q --jobs "$jobs" \
      --recursive "$place/tree" -- "$work/walk_floor" "$jobs" "$place/tree"
    pair "tree --no-sync --jobs $jobs / the floor, no syncs" "$place/batch_rewriting" -q \
      --no-sync --jobs "$jobs" --recursive "$place/tree" -- \
      "$work/walk_floor" --no-sync "$jobs" "$place/tree"
    pair "the walking floor, $jobs / the list floor" "$work/walk_floor" "$jobs" "$place/tree" -- \
      "$work/durable_floor" "$jobs" "$list"
  done
  pairs_before=$pairs
  pairs=$((pairs * 3))
  for jobs in 1 4 "$cores"; do
    pair "chain --jobs $jobs / the walking floor" "$place/batch_rewriting" -q --jobs "$jobs" \
      --recursive "$place/chain" -- "$work/walk_floor" "$jobs" "$place/chain"
    pair "chain --no-sync --jobs $jobs / the floor, no syncs" "$place/batch_rewriting" -q \
      --no-sync --jobs "$jobs" --recursive "$place/chain" -- \
      "$work/walk_floor" --no-sync "$jobs" "$place/chain"
  done
  pairs=$pairs_before
  rm -rf "$place/tree" "$place/tree.list" "$place/chain"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
