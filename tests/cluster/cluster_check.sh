#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs the recipes in contrib/ on the real engines, with BUILD_DIR's
# startoffset-batch: the Slurm job array on a single-node Slurm started
# here (munged, slurmctld and slurmd, all stopped at the end), then the GNU
# parallel script locally. Each splits a fresh tree of 2,000 directories
# into 4 shards; the parts must hold the rows of one dry run over the tree,
# every 4th in order, and the tree the files those rows report, each
# written by one shard, with no temporary file left.
#
#   tests/cluster/cluster_check.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 || ! -x $1/startoffset-batch ]]; then
  echo "usage: $0 BUILD_DIR (holding the startoffset-batch binary)" >&2
  exit 2
fi
STARTOFFSET_BATCH=$(cd "$1" && pwd)/startoffset-batch
export STARTOFFSET_BATCH
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
directories=2000
shards=4

# shellcheck source=tests/cluster/slurm_node.sh
source "$here/slurm_node.sh"
work=$(mktemp -d /tmp/startoffset-cluster.XXXXXX)
chmod 755 "$work" # for munged, which wants its socket's directories searchable by all
cleanup() {
  slurm_stop || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "cluster check: $*" >&2
  exit 1
}

# The batch must know --shard: without it the recipes cannot split a tree.
mkdir "$work/empty"
shard_status=0
"$STARTOFFSET_BATCH" --dry-run --recursive --shard 0/1 -- "$work/empty" >/dev/null 2>"$work/shard.err" ||
  shard_status=$?
((shard_status == 0)) ||
  fail "$STARTOFFSET_BATCH --shard 0/1 gave status $shard_status: $(cat "$work/shard.err")"

# make_tree ROOT: $directories directories that hold parameter files, in 20
# groups; every 10th is nested in the one before it, a few have a blank and
# a comma in their names, every 97th has no sr.txt (a warning row), and the
# values vary from one directory to the next.
make_tree() {
  local root=$1 i path
  local rates=(44100 48000 22050 96000 8000) paths=()
  for ((i = 0; i < directories; ++i)); do
    if ((i % 10 == 9)); then
      paths+=("${paths[i - 1]}/take$i")
    elif ((i % 250 == 0)); then
      paths+=("$root/g$((i % 20))/r$i, take 1")
    else
      paths+=("$root/g$((i % 20))/r$i")
    fi
  done
  mkdir -p -- "${paths[@]}"
  for ((i = 0; i < directories; ++i)); do
    path=${paths[i]}
    printf '%d\r\n%d\r\n' "$i" $((100000 + i * 37 % 5959)) >"$path/fft.txt"
    ((i % 97 == 5)) ||
      printf '%d\r\n%d\r\n%d\r\n' "${rates[i % 5]}" $((1024 << i % 4)) $((1 + i % 500)) >"$path/sr.txt"
  done
}

# slurm_job_done JOB: none of JOB's tasks is pending, running or completing.
slurm_job_done() { [[ -z $(slurm squeue --noheader --jobs "$1" --format %i 2>/dev/null) ]]; }

# The longest time in the batch's summary lines of FILE...
longest_run() { awk '/^startoffset-batch: .* s$/ { t = $(NF - 1); if (t > m) m = t } END { printf "%.2f", m }' "$@"; }

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }
seconds_since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.2f", end - start }'; }

# check_run NAME TREE PARTS REFERENCE: the parts against the dry run, then
# the merge one-liners of the recipes' comments.
check_run() {
  local name=$1 tree=$2 parts=$3 reference=$4 merged
  python3 "$here/check_parts.py" "$reference" "$parts" "$shards" "$tree" | sed "s/^/$name: /"
  if [[ $reference == *.csv ]]; then
    merged=$work/$name-report.csv
    awk 'FNR > 1 || NR == 1' "$parts"/part-*.csv >"$merged"
  else
    merged=$work/$name-report.jsonl
    cat "$parts"/part-*.jsonl >"$merged"
  fi
  cmp -s <(sort "$merged") <(sort "$reference") ||
    fail "$name: the merged report does not hold the dry run's lines"
  echo "$name: ok: the merged report holds the dry run's $(wc -l <"$reference") lines"
}

echo "== Slurm: a job array of $shards tasks over $directories directories"
slurm_start "$work/slurm"
make_tree "$work/tree-slurm"
"$STARTOFFSET_BATCH" --dry-run --recursive -- "$work/tree-slurm" >"$work/slurm-reference.csv" 2>/dev/null
mkdir "$work/slurm-out"
# Polled every tenth of a second rather than with sbatch --wait, whose
# polls are seconds apart, so that the time is the array's own.
start=$(now)
job=$(slurm sbatch --parsable --array=0-$((shards - 1)) --chdir="$work/slurm-out" \
  "$repo/contrib/slurm/startoffset-batch.sbatch" "$work/tree-slurm" "$work/slurm-parts") ||
  fail "sbatch did not take the job array"
wait_until 1200 slurm_job_done "$job" || { slurm squeue >&2; fail "the job array did not end in 120 s"; }
slurm_time=$(seconds_since "$start")
# Every task completed with status 0 (the controller keeps ended jobs for
# minutes; accounting is off).
states=$(slurm scontrol show job --oneliner "$job" | grep -oE 'JobState=[A-Z]+ .*ExitCode=[0-9:]+' |
  sed -E 's/^(JobState=[A-Z]+) .*(ExitCode=[0-9:]+)$/\1 \2/' | sort | uniq -c)
if [[ $states != *"$shards JobState=COMPLETED ExitCode=0:0" || $(wc -l <<<"$states") -ne 1 ]]; then
  echo "$states" >&2
  tail -n 5 "$work"/slurm-out/*.out >&2 || true
  slurm_log slurmd
  fail "the tasks of the job array did not all end with status 0"
fi
# Each task's output file ends with the batch's summary line.
for ((k = 0; k < shards; ++k)); do
  summary=$(tail -n 1 "$work"/slurm-out/startoffset-batch-*_"$k".out)
  [[ $summary =~ ^startoffset-batch:\ [0-9]+\ directories,\ [0-9]+\ warnings?,\ 0\ errors ]] ||
    fail "task $k: its output ends with '$summary', not the batch's summary"
done
slurm_longest=$(longest_run "$work"/slurm-out/startoffset-batch-*.out)
echo "slurm: the $shards tasks ended with status 0 in $slurm_time s"
check_run slurm "$work/tree-slurm" "$work/slurm-parts" "$work/slurm-reference.csv"
# A task's status is the batch's: 2 for a bad command line.
job=$(slurm sbatch --parsable --array=0-1 --chdir="$work/slurm-out" \
  "$repo/contrib/slurm/startoffset-batch.sbatch" "$work/tree-slurm" "$work/slurm-bad" -- --jobs 0) ||
  fail "sbatch did not take the job array"
wait_until 600 slurm_job_done "$job" || fail "the job array with a bad option did not end in 60 s"
states=$(slurm scontrol show job --oneliner "$job" | grep -oE 'ExitCode=[0-9:]+' | sort | uniq -c)
[[ $states =~ ^\ *2\ ExitCode=2:0$ ]] || fail "tasks with a bad batch option ended with: $states"
echo "slurm: ok: tasks given a bad batch option end with its status, 2"
slurm_stop
[[ -z $(slurm_processes) ]] || fail "processes of the Slurm cluster are still running: $(slurm_processes)"
echo "slurm: the daemons are stopped, nothing of the cluster is left running"

echo "== GNU parallel: $shards shards over $directories directories, JSON Lines"
make_tree "$work/tree-parallel"
"$STARTOFFSET_BATCH" --dry-run --recursive --format jsonl -- "$work/tree-parallel" \
  >"$work/parallel-reference.jsonl" 2>/dev/null
start=$(now)
"$repo/contrib/parallel/startoffset-shards.sh" "$work/tree-parallel" "$work/parallel-parts" "$shards" \
  -- --format jsonl 2>"$work/parallel.err" || { cat "$work/parallel.err" >&2; fail "the shards failed"; }
parallel_time=$(seconds_since "$start")
parallel_longest=$(longest_run "$work/parallel.err")
[[ $(grep -c '^startoffset-batch: .* 0 errors' "$work/parallel.err") -eq $shards ]] ||
  { cat "$work/parallel.err" >&2; fail "not one summary line a shard"; }
echo "parallel: the $shards shards ended with status 0 in $parallel_time s"
check_run parallel "$work/tree-parallel" "$work/parallel-parts" "$work/parallel-reference.jsonl"
bad_status=0
"$repo/contrib/parallel/startoffset-shards.sh" "$work/tree-parallel" "$work/parallel-bad" 2 \
  -- --jobs 0 2>/dev/null || bad_status=$?
((bad_status == 2)) || fail "shards given a bad batch option: status $bad_status, not 2"
echo "parallel: ok: shards given a bad batch option end with its status, 2"

echo "figures: $directories directories, $shards tasks; Slurm job array $slurm_time s from" \
  "submission to the last task's end (the longest task's batch run $slurm_longest s)," \
  "GNU parallel $parallel_time s (the longest shard $parallel_longest s)"
echo "cluster check: ok"
