#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The merge of a job array of startoffset-batch.sbatch, as a job of its own
# that starts once every task of the array has ended, however it ended:
#
#   job=$(sbatch --parsable --array=0-31 startoffset-batch.sbatch /data/recordings out)
#   sbatch --dependency=afterany:${job%%;*} startoffset-merge.sbatch "${job%%;*}" 32 out report.csv
#
# JOB is the array's job id, N its number of tasks, OUTDIR the array's
# OUTDIR and REPORT the merged report's file. It runs
#
#   startoffset-batch --merge OUTDIR --shards N --run-id JOB --output REPORT
#
# which writes REPORT (replaced whole, as startoffset.txt is) only when every
# part-K of 0 to N-1 is whole: ended whole (its marker part-K.done is
# there), of run JOB, of shard K/N, made with the same options as the
# others, no part beyond N, no directory in two parts. Else it writes
# nothing and names each shard that is not, one line each in this job's
# output file.
#
# Where the cluster keeps job accounting (slurmdbd), each task's end state
# is read with sacct first: a task that did not end on its own (cancelled,
# timed out, its node failed, out of memory, preempted) is named
# ("task K: TIMEOUT") and REPORT is not written, whatever its part holds.
# Without accounting that step says so and the parts alone decide.
#
# Exit status: 0 when REPORT was written, 1 when it was not (a task or a
# part named above), 2 for a bad command line, 127 when startoffset-batch
# is neither on PATH nor at $STARTOFFSET_BATCH (said in one line). --help
# (or -h) as the first word prints the usage and ends with status 0.
#SBATCH --job-name=startoffset-merge
#SBATCH --ntasks=1
#SBATCH --output=startoffset-merge-%j.out
set -euo pipefail
name=startoffset-merge.sbatch

usage_line="usage: sbatch --dependency=afterany:JOB $name JOB N OUTDIR REPORT"
usage() {
  echo "$usage_line" >&2
  exit 2
}
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  printf '%s\n' "$usage_line" \
    'Merges the N parts that the tasks of job array JOB (startoffset-batch.sbatch)' \
    'wrote to OUTDIR into REPORT, only when every task ended on its own and every' \
    'part is whole and of this run; else names each one that is not. It runs' \
    'startoffset-batch --merge, found on PATH or at the path in STARTOFFSET_BATCH.'
  exit 0
fi

(($# == 4)) || usage
[[ $1 =~ ^[0-9]{1,9}$ ]] || { echo "$name: JOB is '$1', not a job id" >&2; usage; }
[[ $2 =~ ^[1-9][0-9]{0,5}$ ]] || { echo "$name: N is '$2', not a number of tasks" >&2; usage; }
job=$((10#$1))
count=$((10#$2))
outdir=$3
report=$4
[[ -n $outdir ]] || { echo "$name: OUTDIR is empty" >&2; usage; }
[[ -n $report ]] || { echo "$name: REPORT is empty" >&2; usage; }
batch=${STARTOFFSET_BATCH:-startoffset-batch}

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

batch_found "$name" "$batch"

# task_states: "TASK STATE" for each task of the array, by sacct; status 1
# when there is no accounting to ask.
task_states() {
  sacct --noheader --parsable2 --allocations --jobs "$job" --format=JobID,State 2>/dev/null |
    awk -F '|' -v job="$job" 'index($1, job "_") == 1 {
        task = substr($1, length(job) + 2)
        if (task ~ /^[0-9]+$/) { sub(/ .*/, "", $2); print task, $2 }
      }' | sort -n -u -k1,1
}

# The tasks' end states. Accounting may lag behind the controller: asked
# again, for up to 30 s, while a task is missing there or not ended yet.
faults=0
if sacct --noheader --jobs "$job" --format=JobID >/dev/null 2>&1; then
  for ((try = 0; try < 30; ++try)); do
    states=$(task_states)
    ended=$(awk -v count="$count" '$1 < count && $2 !~ /^(PENDING|RUNNING|REQUEUED|COMPLETING|RESIZING|SUSPENDED)$/' \
      <<<"$states" | wc -l)
    ((ended == count)) && break
    sleep 1
  done
  for ((task = 0; task < count; ++task)); do
    state=$(awk -v task="$task" '$1 == task { print $2 }' <<<"$states")
    case $state in
    COMPLETED | FAILED) ;; # ended on its own: its part and marker tell the rest
    '')
      echo "$name: task $task: not in the job's accounting" >&2
      faults=1
      ;;
    *)
      echo "$name: task $task: $state" >&2
      faults=1
      ;;
    esac
  done
  beyond=$(awk -v count="$count" '$1 >= count { print $1 }' <<<"$states" | paste -sd ' ')
  if [[ -n $beyond ]]; then
    echo "$name: the job has tasks beyond N = $count: $beyond" >&2
    faults=1
  fi
  ((faults != 0)) || echo "$name: the $count tasks of job $job ended on their own (sacct)" >&2
else
  echo "$name: no job accounting here: the tasks' end states are not checked, the parts alone decide" >&2
fi

if ((faults != 0)); then
  # The parts' own verdict all the same, the report kept back.
  "$batch" --merge "$outdir" --shards "$count" --run-id "$job" >/dev/null || true
  echo "$name: $report not written" >&2
  exit 1
fi
exec "$batch" --merge "$outdir" --shards "$count" --run-id "$job" --output "$report"
