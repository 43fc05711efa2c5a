#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# One shard of a tree per task of a Slurm job array: task K of N runs
#
#   startoffset-batch --recursive --shard K/N --jobs CPUS [BATCH OPTIONS] -- ROOT
#
# and writes its rows, with a header, to OUTDIR/part-K.csv (part-K.jsonl
# with --format jsonl). The task's exit status is the batch's: 0 when every
# startoffset.txt was written, 1 when any could not be, 2 for a bad command
# line. The summary line goes to the task's Slurm output file.
#
# Submit, with N tasks (the task ids must be 0 to N-1; %M limits how many
# run at once):
#
#   sbatch --array=0-31 contrib/slurm/startoffset-batch.sbatch /data/recordings out
#   sbatch --array=0-31%8 --cpus-per-task=4 contrib/slurm/startoffset-batch.sbatch \
#     /data/recordings out -- --offset 2.5 --format jsonl
#
# ROOT and OUTDIR must be on a file system that every node sees at the same
# path. startoffset-batch is found on PATH, or set STARTOFFSET_BATCH to its
# path (sbatch passes the submitting shell's environment on).
#
# Merge, once every task has ended (sbatch --wait, or squeue shows none):
#
#   awk 'FNR > 1 || NR == 1' out/part-*.csv >report.csv    # one header
#   cat out/part-*.jsonl >report.jsonl
#
# Check: every task ended with status 0 (its output file ends with the
# summary line "startoffset-batch: ... 0 errors, ..."), and report.csv
# holds one row per directory. The parts' rows together are exactly the
# rows of one run over the tree; each part holds every N-th of them
# (positions K, K+N, K+2N, ...), in that run's order.
#
# The lines below are defaults; options on the sbatch command line override
# them. A task runs one process with as many threads as it has CPUs.
#SBATCH --job-name=startoffset-batch
#SBATCH --ntasks=1
#SBATCH --output=startoffset-batch-%A_%a.out
set -euo pipefail
# Slurm runs a copy of the script, under another name.
name=startoffset-batch.sbatch

usage() {
  echo "usage: sbatch --array=0-(N-1) $name ROOT OUTDIR [-- BATCH OPTIONS]" >&2
  exit 2
}

(($# >= 2)) || usage
root=$1
outdir=$2
shift 2
if (($# > 0)); then
  [[ $1 == -- ]] || usage
  shift
fi
batch_options=("$@")

# Without --array the one task takes the whole tree, as shard 0 of 1.
task=${SLURM_ARRAY_TASK_ID:-0}
count=${SLURM_ARRAY_TASK_COUNT:-1}
if [[ -n ${SLURM_ARRAY_TASK_ID:-} ]] &&
  ((${SLURM_ARRAY_TASK_MIN:-0} != 0 || ${SLURM_ARRAY_TASK_MAX:-0} != count - 1)); then
  echo "$name: the array's task ids must be 0 to N-1 (--array=0-$((count - 1))), not" \
    "$SLURM_ARRAY_TASK_MIN to $SLURM_ARRAY_TASK_MAX" >&2
  exit 2
fi

# The CPUs the task was given, else those it may run on.
jobs=${SLURM_CPUS_PER_TASK:-$(nproc)}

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
exec "${STARTOFFSET_BATCH:-startoffset-batch}" --recursive --shard "$task/$count" --jobs "$jobs" \
  "${batch_options[@]}" -- "$root" >"$outdir/part-$task.$extension"
