#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The batch's walk over trees deeper than a walk may keep open, under
# `ulimit -n 64`: a chain of 10,000 directories, the example's files in
# each, gets every row with 1 and with 4 jobs, the same bytes with both; 2,000
# directories of 255-byte names with a sibling beside each get the bottom's
# row with a peak memory under 64 MiB (GNU time's measure, as
# bench/deep_tree_bench.sh takes it). The chain again with 4 jobs whose
# threads share one table of open files. No time is checked here.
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
# Where the threads may not have tables of open files of their own (a
# container's filter of system calls refuses unshare), they share the
# process's one table, and the blocks and the walk are sized for it.
refuse=$(realpath "$1")/tests/refuse_unshare
if [[ -x $refuse ]] && "$refuse" true 2>/dev/null; then
  for sync in --sync --no-sync; do
    find "$work/chain" -name startoffset.txt -delete
    [[ $sync == --sync ]] && sync=()
    (ulimit -n 64 && exec "$refuse" "$batch" -q ${sync[@]+"${sync[@]}"} --jobs 4 --recursive \
      "$work/chain") >"$work/shared.csv" || fail "--jobs 4 ${sync[*]}, one table: status $?"
    ok=$(grep -c ',293.387,ok,$' "$work/shared.csv" || true)
    ((ok == 10000)) || fail "--jobs 4 ${sync[*]}, one table: $ok rows ok of 10,000"
  done
fi
bottom=$(tail -n 1 "$work/rows1.csv" | cut -d, -f1)
((${#bottom} == ${#work} + 6 + 20000)) || fail "the bottom row's path is ${#bottom} bytes"

# Under a lower limit, 300 directories two levels down: the blocks, the
# walk and the jobs shrink until they fit, and every row is ok in 8 open
# files, given by name or walked, with one job or four asked for; below
# that, where even one directory, its files and the walk's root do not
# fit, one clear error and no row. The programs get only the standard
# streams (whatever else this shell holds is closed), as under cron or
# a fresh login.
for i in $(seq 100 399); do
  mkdir -p "$work/low/a$i/b$i"
  printf '7 143512' >"$work/low/a$i/b$i/fft.txt"
  printf '44100 4096 100' >"$work/low/a$i/b$i/sr.txt"
done
mapfile -t named < <(cd "$work" && ls -d low/a*/b*)
# low_run LIMIT JOBS named|walked [BATCH OPTIONS...]: the rows in low.csv,
# standard error in low.err; returns the batch's status.
low_run() {
  local limit=$1 jobs=$2 how=$3 args fd
  shift 3
  find "$work/low" -name startoffset.txt -delete
  if [[ $how == named ]]; then args=("${named[@]}"); else args=(--recursive low); fi
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd > 2)) && eval "exec $fd>&-"
    done
    cd "$work" && ulimit -n "$limit" && exec "$batch" -q --jobs "$jobs" "$@" "${args[@]}"
  ) >"$work/low.csv" 2>"$work/low.err"
}
for limit in 8 12 16; do
  for jobs in 1 4; do
    for how in named walked; do
      for sync in "" --no-sync; do
        set +e
        low_run "$limit" "$jobs" "$how" ${sync:+"$sync"}
        got=$?
        set -e
        ok=$(grep -c ',ok,' "$work/low.csv" || true)
        ((got == 0 && ok == 300)) ||
          fail "ulimit -n $limit, --jobs $jobs, $how ${sync:-durable}: status $got, $ok rows ok of 300: $(head -c 300 "$work/low.err")"
      done
    done
  done
done
set +e
low_run 5 4 walked
got=$?
set -e
((got == 1 && $(wc -l <"$work/low.csv") == 0)) &&
  grep -qx 'startoffset-batch: too few open files allowed (ulimit -n 5) for 1 job; nothing was run' \
    "$work/low.err" ||
  fail "ulimit -n 5: status $got, $(wc -l <"$work/low.csv") rows: $(head -c 300 "$work/low.err")"

make_deep "$work/wide" 2000 "$(printf 'n%.0s' {1..255})" 1 0
for jobs in 1 4; do
  if ! peak=$( (ulimit -n 64 && peak_kib "$batch" -q --jobs "$jobs" --recursive "$work/wide")); then
    fail "255-byte names, --jobs $jobs: the run failed"
  elif ((peak >= 64 * 1024)); then
    fail "255-byte names, --jobs $jobs: peak memory $peak KiB, over 64 MiB"
  fi
done

((status == 0)) && echo "deep tree: 10,000 levels, every row with 1 and 4 jobs (also in one table" \
  "of open files), and 2,000 levels of 255-byte names under 64 MiB, all under ulimit -n 64"
exit $status
