#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Measures the durable writes beside their floors (bench/durable_floor.c:
# the same I/O with the same syncs and nothing else), in one run, each pair
# alternately (bench/pair_timer), on a tmpfs and on an ext4 loop file
# system in a file on the disk (as root; else /dev/shm and a directory on
# the disk):
#   the tool against the one-directory floor (a sync of the file, the
#   rename, a sync of the directory);
#   startoffset-batch --from LIST with 1, 4 and all jobs against the
#   two-phase floor (blocks of 64: the new files, one syncfs, the renames,
#   one syncfs) on as many threads, over COUNT directories;
#   --no-sync with all jobs against bench/batch_floor.c (no syncs), and,
#   with BASELINE naming another build's startoffset-batch (one from
#   before the batch synced), against that.
# usage: bench/durable_bench.sh [BUILD_DIR] [PAIRS] [COUNT] [tmpfs|ext4]
# (the last: only on that file system)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
pairs=${2:-7}
count=${3:-2000}
only=${4:-}
cores=$(nproc)
baseline=${BASELINE:-}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARTOFFSET_BENCH=ON \
  -DSTARTOFFSET_TESTS=OFF >/dev/null
cmake --build "$build" --target startoffset startoffset-batch pair_timer >/dev/null
tool=$build/startoffset
batch=$build/startoffset-batch
timer=$build/bench/pair_timer

work=$(mktemp -d)
places=()
mounts=()
loop=""
cleanup() {
  local place
  for place in "${mounts[@]}"; do umount "$place"; done
  if [[ -n $loop ]]; then losetup -d "$loop"; fi
  rm -rf "$work" "$root/.durable_bench.disk" "${disk_place:-}"
}
trap cleanup EXIT
gcc -O2 -static "$root/bench/durable_floor.c" -o "$work/durable_floor"
gcc -O2 -pthread "$root/bench/batch_floor.c" -o "$work/batch_floor"

if [[ $(id -u) == 0 ]]; then
  mkdir "$work/tmpfs" "$work/ext4"
  mount -t tmpfs -o size=1g tmpfs "$work/tmpfs" && mounts+=("$work/tmpfs")
  truncate -s 2G "$root/.durable_bench.disk"
  loop=$(losetup -f --show "$root/.durable_bench.disk")
  mkfs.ext4 -q -F "$loop"
  mount "$loop" "$work/ext4" && mounts+=("$work/ext4")
  places=("$work/tmpfs" "$work/ext4")
  [[ $only == tmpfs ]] && places=("$work/tmpfs")
  [[ $only == ext4 ]] && places=("$work/ext4")
else
  shm=$(mktemp -d /dev/shm/durable_bench.XXXXXX)
  disk_place=$(mktemp -d "$root/.durable_bench.XXXXXX")
  places=("$shm" "$disk_place")
fi

. "$root/bench/tree.sh"

# pair and rewriting (bench/pairs.sh).
. "$root/bench/pairs.sh"

for place in "${places[@]}"; do
  pair_directory=$place
  echo "== $(df -T "$place" | awk 'NR == 2 { print $2 }') ($place), $cores processors," \
    "$count directories, $pairs pairs each"
  printf "%-44s %12s %12s   %s\n" "" "measured" "reference" "ratio"
  mkdir "$place/one"
  cp "$root/examples/fft.txt" "$root/examples/sr.txt" "$place/one/"
  (cd "$place/one" && "$tool" 2.5 >/dev/null)
  pairs_before=$pairs
  pairs=$((pairs * 20))
  pair "the tool against the one-directory floor" "@$place/one" "$tool" 2.5 -- \
    "@$place/one" "$work/durable_floor"
  pairs=$pairs_before

  make_tree "$place/tree" "$count"
  list=$place/tree.list
  "$batch" -q --from "$list" >/dev/null
  # Each run writes other bytes than the run before, of either program.
  rewriting "$place/batch_rewriting" "$batch" "$place/flip"
  for jobs in 1 4 "$cores"; do
    pair "--jobs $jobs against the two-phase floor" "$place/batch_rewriting" -q --jobs "$jobs" \
      --from "$list" -- "$work/durable_floor" "$jobs" "$list"
  done
  pair "--no-sync --jobs $cores against the floor without syncs" "$place/batch_rewriting" -q \
    --no-sync --jobs "$cores" --from "$list" -- "$work/batch_floor" "$cores" "$list"
  if [[ -n $baseline ]]; then
    rewriting "$place/baseline_rewriting" "$baseline" "$place/flip"
    pair "--no-sync --jobs $cores against BASELINE" "$place/batch_rewriting" -q --no-sync \
      --jobs "$cores" --from "$list" -- "$place/baseline_rewriting" -q --jobs "$cores" \
      --from "$list"
  fi
  rm -rf "$place/tree" "$place/tree.list" "$place/one"
done
