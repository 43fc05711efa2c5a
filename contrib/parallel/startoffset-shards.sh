#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Splits a tree into N shards and runs them through GNU parallel, here or on
# several hosts: shard K runs
#
#   startoffset-batch --recursive --shard K/N --output-stem OUTDIR/part-K \
#     [BATCH OPTIONS] -- ROOT
#
# which writes its rows, with a header, to OUTDIR/part-K.csv (part-K.jsonl
# when the batch options ask for JSON Lines, as the batch reads them),
# replacing the file whole as it replaces startoffset.txt. Options before
# "--" go to GNU parallel (--jobs, --sshlogin, ...), those after it to
# startoffset-batch.
#
#   contrib/parallel/startoffset-shards.sh /data/recordings out 4 -- --jobs 4
#   contrib/parallel/startoffset-shards.sh /data/recordings out 32 \
#     --sshlogin 8/node1,8/node2 -- --jobs 2 --format jsonl
#
# ROOT, OUTDIR and the batch options reach the shards as data, in the
# environment (passed on to other hosts with --env), never inside parallel's
# command, so that nothing in them ({}, {#}, {= ... =}, quotes, blanks, line
# ends) is ever expanded or run. The shards run in bash.
#
# startoffset-batch is found on PATH, or set STARTOFFSET_BATCH to its path.
# On other hosts (--sshlogin) that path must hold the program there, and ROOT
# and OUTDIR must be on a file system they share, at the same path: each
# shard writes its part where it runs.
#
# Merge:
#
#   awk 'FNR > 1 || NR == 1' out/part-*.csv >report.csv    # one header
#   cat out/part-*.jsonl >report.jsonl
#
# The parts' rows together are exactly the rows of one run over the tree;
# each part holds every N-th of them (positions K, K+N, K+2N, ...), in that
# run's order. Each shard's summary line goes to standard error. The exit
# status is the highest of the shards' (0 when every startoffset.txt was
# written, 1 when any could not be or the part could not be written, 2 for a
# bad command line), 128 + the signal for a shard that was killed, 2 for a
# bad command line here (an empty ROOT or OUTDIR among them).
set -euo pipefail

usage() {
  echo "usage: $0 ROOT OUTDIR N [GNU PARALLEL OPTIONS] [-- BATCH OPTIONS]" >&2
  exit 2
}

(($# >= 3)) || usage
root=$1
outdir=$2
count=$3
shift 3
[[ -n $root ]] || { echo "$0: ROOT is empty" >&2; usage; }
[[ -n $outdir ]] || { echo "$0: OUTDIR is empty" >&2; usage; }
[[ $count =~ ^[1-9][0-9]{0,5}$ ]] || { echo "$0: N must be a whole number from 1 up, not '$count'" >&2; exit 2; }
parallel_options=()
while (($# > 0)) && [[ $1 != -- ]]; do
  parallel_options+=("$1")
  shift
done
(($# > 0)) && shift

# What every shard needs, as environment variables: the batch options one a
# variable, so that each stays one word whatever it holds.
export STARTOFFSET_SHARDS_BATCH=${STARTOFFSET_BATCH:-startoffset-batch}
export STARTOFFSET_SHARDS_ROOT=$root
export STARTOFFSET_SHARDS_OUTDIR=$outdir
export STARTOFFSET_SHARDS_COUNT=$count
export STARTOFFSET_SHARDS_OPTIONS=$#
passed=(--env startoffset_shard --env STARTOFFSET_SHARDS_BATCH --env STARTOFFSET_SHARDS_ROOT
  --env STARTOFFSET_SHARDS_OUTDIR --env STARTOFFSET_SHARDS_COUNT --env STARTOFFSET_SHARDS_OPTIONS)
for ((i = 0; $# > 0; ++i)); do
  export "STARTOFFSET_SHARDS_OPTION_$i=$1"
  passed+=(--env "STARTOFFSET_SHARDS_OPTION_$i")
  shift
done

# Shard $1: the batch writes its own part (through the same replacement as
# startoffset.txt, never through another user's link).
# shellcheck disable=SC2317 # run by parallel
startoffset_shard() {
  local i name options=()
  for ((i = 0; i < STARTOFFSET_SHARDS_OPTIONS; ++i)); do
    name=STARTOFFSET_SHARDS_OPTION_$i
    options+=("${!name}")
  done
  exec "$STARTOFFSET_SHARDS_BATCH" --recursive --shard "$1/$STARTOFFSET_SHARDS_COUNT" \
    --output-stem "$STARTOFFSET_SHARDS_OUTDIR/part-$1" "${options[@]}" -- "$STARTOFFSET_SHARDS_ROOT"
}
export -f startoffset_shard

mkdir -p -- "$outdir"
joblog=$(mktemp)
trap 'rm -f "$joblog"' EXIT

# The command holds nothing but the function and the shard's number, which
# parallel puts in place of {}. A failed shard does not stop the others.
status=0
PARALLEL_SHELL=bash parallel --will-cite --halt never --joblog "$joblog" "${passed[@]}" \
  "${parallel_options[@]}" startoffset_shard '{}' ::: $(seq 0 $((count - 1))) </dev/null || status=$?

# parallel's own status counts the failed shards; give the worst of theirs.
worst=$(awk -F '\t' 'NR > 1 { s = $8 > 0 ? 128 + $8 : $7; if (s > w) w = s } END { print w + 0 }' "$joblog")
ran=$(awk 'NR > 1' "$joblog" | wc -l)
if ((ran != count)); then
  echo "$0: $ran of $count shards ran (parallel ended with status $status)" >&2
  ((worst > 0)) || worst=2
fi
exit "$worst"
