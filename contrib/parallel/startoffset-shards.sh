#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Splits a tree into N shards and runs them through GNU parallel, here or on
# several hosts: shard K runs
#
#   startoffset-batch --recursive --shard K/N [BATCH OPTIONS] -- ROOT
#
# and writes its rows, with a header, to OUTDIR/part-K.csv (part-K.jsonl
# with --format jsonl). Options before "--" go to GNU parallel (--jobs,
# --sshlogin, ...), those after it to startoffset-batch.
#
#   contrib/parallel/startoffset-shards.sh /data/recordings out 4 -- --jobs 4
#   contrib/parallel/startoffset-shards.sh /data/recordings out 32 \
#     --sshlogin 8/node1,8/node2 -- --jobs 2 --format jsonl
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
# written, 1 when any could not be, 2 for a bad command line), 128 + the
# signal for a shard that was killed, 2 for a bad command line here.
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
[[ $count =~ ^[1-9][0-9]{0,5}$ ]] || { echo "$0: N must be a whole number from 1 up, not '$count'" >&2; exit 2; }
parallel_options=()
while (($# > 0)) && [[ $1 != -- ]]; do
  parallel_options+=("$1")
  shift
done
(($# > 0)) && shift
batch_options=("$@")

# The part's name follows the last --format given.
extension=csv
for ((i = 0; i < ${#batch_options[@]}; ++i)); do
  case ${batch_options[i]} in
    --format | -f) extension=${batch_options[i + 1]:-csv} ;;
    --format=*) extension=${batch_options[i]#--format=} ;;
    -f?*) extension=${batch_options[i]#-f} ;;
  esac
done
[[ $extension == jsonl ]] || extension=csv

mkdir -p -- "$outdir"
joblog=$(mktemp)
trap 'rm -f "$joblog"' EXIT

# --quote passes every word as it is (names with blanks or quotes), and sh
# opens the part where the shard runs. A failed shard does not stop the
# others.
status=0
# shellcheck disable=SC2016 # $0 and $@ are sh's, in the shard's shell
parallel --will-cite --quote --halt never --joblog "$joblog" "${parallel_options[@]}" \
  sh -c 'exec "$@" >"$0"' "$outdir/part-{}.$extension" \
  "${STARTOFFSET_BATCH:-startoffset-batch}" --recursive --shard '{}/'"$count" \
  "${batch_options[@]}" -- "$root" ::: $(seq 0 $((count - 1))) </dev/null || status=$?

# parallel's own status counts the failed shards; give the worst of theirs.
worst=$(awk -F '\t' 'NR > 1 { s = $8 > 0 ? 128 + $8 : $7; if (s > w) w = s } END { print w + 0 }' "$joblog")
ran=$(awk 'NR > 1' "$joblog" | wc -l)
if ((ran != count)); then
  echo "$0: $ran of $count shards ran (parallel ended with status $status)" >&2
  ((worst > 0)) || worst=2
fi
exit "$worst"
