#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The batch's walk over trees deeper than a walk may keep open, under
# `ulimit -n 64`: a chain of 10,000 directories, the example's files in
# each, gets every row with 1 and with 4 jobs, the same bytes with both; 2,000
# directories of 255-byte names with a sibling beside each get the bottom's
# row with a peak memory under 64 MiB (GNU time's measure, as
# bench/deep_tree_bench.sh takes it). No time is checked here.
# usage: tests/batch/deep_tree_check.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
batch=$(realpath "${1:?usage: deep_tree_check.sh BUILD_DIR}")/startoffset-batch
. "$root/bench/deep_tree.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/deep_tree_check.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "deep tree: $*" >&2; status=1; }

mkdir "$work/chain" "$work/wide"
make_deep "$work/chain" 10000 d 0 1
# The first run writes every startoffset.txt, durably: a block of
# directories whose new files wait for one sync holds each of them open
# until then, so the blocks are kept to what the limit leaves. The two
# after it find the files holding their bytes, and give the same rows.
for run in 4 1 4; do
  sync=()
  [[ -f $work/rows$run.csv ]] && sync=(--no-sync)
  (ulimit -n 64 && exec "$batch" -q "${sync[@]}" --jobs "$run" --recursive "$work/chain") \
    >"$work/rows$run.csv" || fail "--jobs $run ${sync[*]}: status $?"
  rows=$(($(wc -l <"$work/rows$run.csv") - 1))
  ((rows == 10000)) || fail "--jobs $run: $rows rows of 10,000"
  ok=$(grep -c ',293.387,ok,\(unchanged\)\?$' "$work/rows$run.csv" || true)
  ((ok == 10000)) || fail "--jobs $run: $ok rows ok of 10,000"
done
cmp -s "$work/rows1.csv" "$work/rows4.csv" || fail "the rows differ between 1 and 4 jobs"
bottom=$(tail -n 1 "$work/rows1.csv" | cut -d, -f1)
((${#bottom} == ${#work} + 6 + 20000)) || fail "the bottom row's path is ${#bottom} bytes"

make_deep "$work/wide" 2000 "$(printf 'n%.0s' {1..255})" 1 0
for jobs in 1 4; do
  if ! peak=$( (ulimit -n 64 && peak_kib "$batch" -q --jobs "$jobs" --recursive "$work/wide")); then
    fail "255-byte names, --jobs $jobs: the run failed"
  elif ((peak >= 64 * 1024)); then
    fail "255-byte names, --jobs $jobs: peak memory $peak KiB, over 64 MiB"
  fi
done

((status == 0)) && echo "deep tree: 10,000 levels, every row with 1 and 4 jobs, and 2,000 levels" \
  "of 255-byte names under 64 MiB, all under ulimit -n 64"
exit $status
