#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# One shard of a tree per task of a Slurm job array: task K of N runs
#
#   startoffset-batch --recursive --shard K/N --jobs CPUS \
#     --output-stem OUTDIR/part-K [BATCH OPTIONS] -- ROOT
#
# which writes its rows, with a header, to OUTDIR/part-K.csv (part-K.jsonl
# when the batch options ask for JSON Lines, as the batch reads them),
# replacing the file whole as it replaces startoffset.txt. ROOT, OUTDIR and
# the batch options are passed on as words, never read as code. The task's
# exit status is the batch's: 0 when every startoffset.txt was written, 1
# when any could not be or the part could not be written, 2 for a bad
# command line (an empty ROOT or OUTDIR among them). The summary line goes
# to the task's Slurm output file.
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

usage() {
  echo "usage: sbatch --array=0-(N-1) $name ROOT OUTDIR [-- BATCH OPTIONS]" >&2
  exit 2
}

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

mkdir -p -- "$outdir"
exec "${STARTOFFSET_BATCH:-startoffset-batch}" --recursive --shard "$task/$count" --jobs "$jobs" \
  --output-stem "$outdir/part-$task" "${batch_options[@]}" -- "$root"
