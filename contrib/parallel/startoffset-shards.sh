#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Splits a tree into N shards, runs them through GNU parallel, here or on
# several hosts, and merges their parts: shard K runs
#
#   startoffset-batch --recursive --shard K/N --run-id RUN \
#     --output-stem OUTDIR/part-K [BATCH OPTIONS] -- ROOT
#
# which writes its rows, with a header, to OUTDIR/part-K.csv (part-K.jsonl
# when the batch options ask for JSON Lines, as the batch reads them),
# replacing the file whole as it replaces startoffset.txt, and, only once
# the shard has ended whole, its marker OUTDIR/part-K.done. RUN is made
# afresh for each run of this script. Once every shard has ended,
#
#   startoffset-batch --merge OUTDIR --shards N --run-id RUN
#
# writes the merged report (one header for CSV) to standard output, only
# when every part is whole, of this run and made with the same options;
# else it writes nothing and names each shard that is not. Options before
# "--" go to GNU parallel (--jobs, --sshlogin, ...), those after it to
# startoffset-batch; those that would change the split or the parts
# (--shard, --from, --run-id, --output, --output-stem, --merge, --shards,
# "--" or a DIR) are refused.
#
#   contrib/parallel/startoffset-shards.sh /data/recordings out 4 -- --jobs 4 >report.csv
#   contrib/parallel/startoffset-shards.sh /data/recordings out 32 \
#     --sshlogin 8/node1,8/node2 -- --jobs 2 --format jsonl >report.jsonl
#
# ROOT, OUTDIR and the batch options reach the shards as data, in the
# environment (passed on to other hosts with --env), never inside parallel's
# command, so that nothing in them ({}, {#}, {= ... =}, quotes, blanks, line
# ends) is ever expanded or run. The shards run in bash. OUTDIR is made
# (with its parents) where it is missing, and refused when it is a link,
# belongs to another user or can be written by others.
#
# startoffset-batch is found on PATH, or set STARTOFFSET_BATCH to its path;
# where it is neither, the script says so in one line and ends with status
# 127 before anything runs (a shard on a host without it says so too,
# naming the host). On other hosts (--sshlogin) that path must hold the
# program there, and ROOT and OUTDIR must be on a file system they share,
# at the same path: each shard writes its part where it runs.
#
# Each shard's summary line goes to standard error, then the merge's. The
# exit status is the highest of the shards' and the merge's (0 when every
# startoffset.txt was written and the report is whole, 1 when any could not
# be, a part could not be written or the merge found a shard that is not
# whole), 128 + the signal for a shard that was killed, 2 for a bad command
# line here (an empty ROOT or OUTDIR, refused batch options among them).
# --help (or -h) as the first word prints the usage and ends with status 0.
set -euo pipefail

usage_line="usage: $0 ROOT OUTDIR N [GNU PARALLEL OPTIONS] [-- BATCH OPTIONS]"
usage() {
  echo "$usage_line" >&2
  exit 2
}
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  printf '%s\n' "$usage_line" \
    'Runs the tree under ROOT as N shards through GNU parallel (its options go' \
    'before "--"), the rows of shard K to OUTDIR/part-K.csv, then merges the parts' \
    'to standard output, only when every part is whole and of this run. The' \
    'BATCH OPTIONS go to startoffset-batch, found on PATH or at the path in' \
    'STARTOFFSET_BATCH.'
  exit 0
fi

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

# pass_through_check NAME WORD...: refuses, with status 2, the batch options
# that would change which directories a shard runs or where its part and
# marker go: --shard, --from, --run-id, --output, --output-stem, --merge,
# --shards, a "--" and any DIR word. The batch's options that take a value
# (-o -j -f and their long names) are stepped over with their value, also
# at the end of a cluster of short options (-qf jsonl).
pass_through_check() {
  local name=$1 word letters i
  shift
  while (($# > 0)); do
    word=$1
    shift
    case $word in
    --) refuse_option "$name" "'--' (the recipe gives the batch its ROOT)" ;;
    --shard | --shard=* | --shards | --shards=* | --from | --from=* | --run-id | --run-id=* | \
      --output | --output=* | --output-* | --merge | --merge=*)
      refuse_option "$name" "${word%%=*} (the recipe sets the split, the run and the parts)" ;;
    --offset | --jobs | --format) (($# > 0)) && shift ;;
    --*) ;;
    -?*)
      letters=${word#-}
      for ((i = 0; i < ${#letters}; ++i)); do
        if [[ ${letters:i:1} == [ojf] ]]; then
          ((i + 1 == ${#letters} && $# > 0)) && shift
          break
        fi
      done
      ;;
    *) refuse_option "$name" "the directory '$word' (the recipe gives the batch its ROOT)" ;;
    esac
  done
}
refuse_option() {
  echo "$1: the batch options may not hold $2" >&2
  exit 2
}

# outdir_make NAME OUTDIR: makes OUTDIR (its parents as needed), never
# writable by the group or others, and refuses it, with status 1, unless it
# is a directory (not a link to one) of the caller's own that no one else
# can write: another user's OUTDIR, or one that others can write into,
# would let them replace a part before the merge.
outdir_make() {
  local name=$1 outdir=$2 parent owner mode type
  parent=$(dirname -- "$outdir")
  [[ -d $parent ]] || mkdir -p -- "$parent"
  (umask go-w && mkdir -- "$outdir" 2>/dev/null) || true
  read -r owner mode type < <(stat -c '%u %a %F' -- "$outdir" 2>/dev/null) ||
    { echo "$name: cannot make OUTDIR $outdir" >&2; exit 1; }
  if [[ $type != directory ]]; then
    echo "$name: OUTDIR $outdir is a $type, not a directory: not followed" >&2
    exit 1
  fi
  if ((owner != $(id -u))); then
    echo "$name: OUTDIR $outdir belongs to user $owner, not to this one" >&2
    exit 1
  fi
  if (((8#$mode & 8#022) != 0)); then
    echo "$name: OUTDIR $outdir can be written by others (mode $mode)" >&2
    exit 1
  fi
}

# batch_found NAME BATCH: ends the run with status 127 (the shell's for a
# command not found) when BATCH cannot be started, in one line that says
# where it was looked for.
batch_found() {
  command -v -- "$2" >/dev/null && return
  if [[ -n ${STARTOFFSET_BATCH:-} ]]; then
    echo "$1: STARTOFFSET_BATCH is '$STARTOFFSET_BATCH', which is no program that can be run" >&2
  else
    echo "$1: startoffset-batch is not on PATH (or set STARTOFFSET_BATCH to its path)" >&2
  fi
  exit 127
}

pass_through_check "$0" "$@"
batch_found "$0" "${STARTOFFSET_BATCH:-startoffset-batch}"
outdir_make "$0" "$outdir"
# The run's identity: random, so that no part of an earlier run in OUTDIR
# passes for one of this run.
run=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
[[ $run =~ ^[0-9a-f]{24}$ ]] || { echo "$0: no random run id could be made" >&2; exit 1; }

# What every shard needs, as environment variables: the batch options one a
# variable, so that each stays one word whatever it holds.
export STARTOFFSET_SHARDS_BATCH=${STARTOFFSET_BATCH:-startoffset-batch}
export STARTOFFSET_SHARDS_ROOT=$root
export STARTOFFSET_SHARDS_OUTDIR=$outdir
export STARTOFFSET_SHARDS_COUNT=$count
export STARTOFFSET_SHARDS_RUN=$run
export STARTOFFSET_SHARDS_OPTIONS=$#
passed=(--env startoffset_shard --env STARTOFFSET_SHARDS_BATCH --env STARTOFFSET_SHARDS_ROOT
  --env STARTOFFSET_SHARDS_OUTDIR --env STARTOFFSET_SHARDS_COUNT --env STARTOFFSET_SHARDS_RUN
  --env STARTOFFSET_SHARDS_OPTIONS)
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
  # A host of --sshlogin may lack the program that this one has.
  if ! command -v -- "$STARTOFFSET_SHARDS_BATCH" >/dev/null; then
    echo "startoffset-shards.sh: shard $1: $STARTOFFSET_SHARDS_BATCH is not on PATH on ${HOSTNAME:-its host}" >&2
    exit 127
  fi
  for ((i = 0; i < STARTOFFSET_SHARDS_OPTIONS; ++i)); do
    name=STARTOFFSET_SHARDS_OPTION_$i
    options+=("${!name}")
  done
  exec "$STARTOFFSET_SHARDS_BATCH" --recursive --shard "$1/$STARTOFFSET_SHARDS_COUNT" \
    --run-id "$STARTOFFSET_SHARDS_RUN" --output-stem "$STARTOFFSET_SHARDS_OUTDIR/part-$1" "${options[@]}" -- "$STARTOFFSET_SHARDS_ROOT"
}
export -f startoffset_shard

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

# The merge: its report on standard output, only when every part is whole.
merged=0
"$STARTOFFSET_SHARDS_BATCH" --merge "$outdir" --shards "$count" --run-id "$run" || merged=$?
((merged > worst)) && worst=$merged
exit "$worst"
