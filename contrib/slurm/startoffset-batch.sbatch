#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# One shard of a tree per task of a Slurm job array: task K of N runs
#
#   startoffset-batch --recursive --shard K/N --jobs CPUS --run-id JOB \
#     --output-stem OUTDIR/part-K [BATCH OPTIONS] -- ROOT
#
# which writes its rows, with a header, to OUTDIR/part-K.csv (part-K.jsonl
# when the batch options ask for JSON Lines, as the batch reads them),
# replacing the file whole as it replaces startoffset.txt, and, only once
# the shard has ended whole, its marker OUTDIR/part-K.done, which names the
# run (JOB, the array's job id), the shard, the options and the part's size
# and hash. ROOT, OUTDIR and the batch options are passed on as words,
# never read as code. The task's exit status is the batch's: 0 when every
# startoffset.txt was written, 1 when any could not be or the part could
# not be written (or OUTDIR is refused, below), 2 for a bad command line
# (an empty ROOT or OUTDIR, or batch options that would change the split:
# --shard, --from, --run-id, --output, --output-stem, --merge, --shards,
# "--" or a DIR). The summary line goes to the task's Slurm output file.
#
# Submit, with N tasks (the task ids must be 0 to N-1; %M limits how many
# run at once), and the merge as a job that starts once every task has
# ended, however it ended (startoffset-merge.sbatch, beside this script):
#
#   job=$(sbatch --parsable --array=0-31 contrib/slurm/startoffset-batch.sbatch \
#     /data/recordings out -- --offset 2.5)
#   sbatch --dependency=afterany:${job%%;*} contrib/slurm/startoffset-merge.sbatch \
#     "${job%%;*}" 32 out report.csv
#
# The merge writes report.csv only when every part is whole, of this run,
# and made with the same options; else its output file names each shard
# that is not, and it ends with status 1.
#
# ROOT and OUTDIR must be on a file system that every node sees at the same
# path. OUTDIR is made (with its parents) where it is missing, and refused
# when it is a link, belongs to another user or can be written by others.
# startoffset-batch is found on PATH, or set STARTOFFSET_BATCH to its path
# (sbatch passes the submitting shell's environment on); where it is
# neither, the task says so in one line and ends with status 127, nothing
# run or made. --help (or -h) as the first word prints the usage and ends
# with status 0.
#
# The lines below are defaults; options on the sbatch command line override
# them. A task runs one process with as many threads as it has CPUs. A task
# whose node is lost is started again on another node (--requeue, also where
# the cluster's JobRequeue is 0); its second attempt leaves alone what the
# first one wrote (those rows say "unchanged"). The output file is appended
# to, so that a requeued task's file keeps the first attempt's lines.
#SBATCH --job-name=startoffset-batch
#SBATCH --ntasks=1
#SBATCH --requeue
#SBATCH --open-mode=append
#SBATCH --output=startoffset-batch-%A_%a.out
set -euo pipefail
# Slurm runs a copy of the script, under another name.
name=startoffset-batch.sbatch

usage_line="usage: sbatch --array=0-(N-1) $name ROOT OUTDIR [-- BATCH OPTIONS]"
usage() {
  echo "$usage_line" >&2
  exit 2
}
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  printf '%s\n' "$usage_line" \
    'Runs shard K/N of the tree under ROOT in task K of a Slurm job array of N' \
    'tasks: its rows to OUTDIR/part-K.csv, its marker to OUTDIR/part-K.done.' \
    'The BATCH OPTIONS go to startoffset-batch, found on PATH or at the path' \
    'in STARTOFFSET_BATCH. startoffset-merge.sbatch merges the parts.'
  exit 0
fi

(($# >= 2)) || usage
root=$1
outdir=$2
shift 2
[[ -n $root ]] || { echo "$name: ROOT is empty" >&2; usage; }
[[ -n $outdir ]] || { echo "$name: OUTDIR is empty" >&2; usage; }
if (($# > 0)); then
  [[ $1 == -- ]] || usage
  shift
fi
batch_options=("$@")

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

pass_through_check "$name" "${batch_options[@]}"
batch=${STARTOFFSET_BATCH:-startoffset-batch}
batch_found "$name" "$batch"

# Slurm's numbers, taken only as decimal digits.
number() {
  [[ $2 =~ ^[0-9]{1,9}$ ]] || { echo "$name: $1 is '$2', not a number" >&2; exit 2; }
  echo $((10#$2))
}
# Without --array the one task takes the whole tree, as shard 0 of 1.
task=$(number SLURM_ARRAY_TASK_ID "${SLURM_ARRAY_TASK_ID:-0}")
count=$(number SLURM_ARRAY_TASK_COUNT "${SLURM_ARRAY_TASK_COUNT:-1}")
if [[ -n ${SLURM_ARRAY_TASK_ID:-} ]]; then
  min=$(number SLURM_ARRAY_TASK_MIN "${SLURM_ARRAY_TASK_MIN:-0}")
  max=$(number SLURM_ARRAY_TASK_MAX "${SLURM_ARRAY_TASK_MAX:-0}")
  if ((min != 0 || max != count - 1)); then
    echo "$name: the array's task ids must be 0 to N-1 (--array=0-$((count - 1))), not" \
      "$min to $max" >&2
    exit 2
  fi
fi

# The CPUs the task was given, else those it may run on.
jobs=$(number SLURM_CPUS_PER_TASK "${SLURM_CPUS_PER_TASK:-$(nproc)}")
# The run: the array's job id, the same in every task and in no other run
# of this cluster; the merge asks every part for it.
run=()
if [[ -n ${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-}} ]]; then
  job=$(number SLURM_ARRAY_JOB_ID "${SLURM_ARRAY_JOB_ID:-$SLURM_JOB_ID}")
  run=(--run-id "$job")
fi

outdir_make "$name" "$outdir"
exec "$batch" --recursive --shard "$task/$count" --jobs "$jobs" \
  "${run[@]}" --output-stem "$outdir/part-$task" "${batch_options[@]}" -- "$root"
