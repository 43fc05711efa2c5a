#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs the installed recipes (BUILD_DIR installed into a folder of the run,
# as its package installs them) on a simulated cluster of this machine: four
# nodes in network and UTS namespaces of their own, on a bridge in a fifth
# (ctl), the file system shared. Over a fresh tree of 20,000 directories in
# 8 shards each time:
#
# - a Slurm job array (munged and slurmctld on ctl, a slurmd on each node):
#   its tasks run on at least three nodes and end with status 0;
# - the same with node2 lost while its tasks run (its link cut, its
#   daemons killed, its batch sent SIGTERM as a shutdown does): Slurm
#   requeues those tasks on other nodes, and node2 is taken back after;
# - GNU parallel over ssh to the four nodes (an sshd on each), and again
#   with node2 lost mid-run and --retries giving its shards to another host.
#
# Each time the parts must hold the rows of one dry run over the tree,
# part K rows K, K+8, ... in order (after a lost node, "unchanged" for the
# files an interrupted attempt had written), and the tree the files those
# rows report, each whole, with no temporary file left. The check's own
# failure rows show that a missing part, a part holding another shard's
# rows and a task that ended with an error status each fail it. Every
# daemon is stopped by its pid and the namespaces removed, also on failure.
#
#   tests/cluster/cluster_check.sh BUILD_DIR
#
# With CLUSTER_CHECK_KEEP set, the run's folder (the trees, parts, logs) is
# kept for a look (and left mounted, when it is a tmpfs).
set -euo pipefail

# shellcheck source=tests/cluster/batch_under_test.sh
source "$(dirname "$0")/batch_under_test.sh"
build=${STARTOFFSET_BATCH%/*}
directories=20000
shards=8
lost=node2

# shellcheck source=tests/cluster/nodes.sh
source "$here/nodes.sh"
# shellcheck source=tests/cluster/slurm_cluster.sh
source "$here/slurm_cluster.sh"
# shellcheck source=tests/cluster/ssh_hosts.sh
source "$here/ssh_hosts.sh"
check_start=$(date +%s)
work=$(mktemp -d /tmp/startoffset-cluster.XXXXXX)
# The trees (60,000 files and folders each) on a file system in memory of the
# run's own, which every host sees, where they are made and removed in
# seconds; on the disk where none can be mounted.
on_tmpfs=
mount -t tmpfs -o size=3g startoffset-cluster "$work" 2>/dev/null && on_tmpfs=yes
chmod 755 "$work" # for munged, which wants its socket's directories searchable by all
cleanup() {
  nodes_stop || true
  ssh_stop || true
  if [[ -n ${CLUSTER_CHECK_KEEP:-} ]]; then
    echo "cluster check: the run's folder is kept: $work" >&2
    return
  fi
  if [[ -n $on_tmpfs ]]; then
    umount "$work" && rmdir "$work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "cluster check: $*" >&2
  exit 1
}

# The programs and recipes as the package installs them.
cmake --install "$build" --prefix "$work/prefix" --component tool >/dev/null
batch=$work/prefix/bin/startoffset-batch
recipes=$work/prefix/share/startoffset
for recipe in startoffset-batch.sbatch startoffset-shards.sh; do
  [[ -x $recipes/$recipe ]] || fail "the install has no $recipes/$recipe"
done
export STARTOFFSET_BATCH=$batch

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

# fresh_tree NAME FORMAT: a copy of the tree made once, at $work/NAME, and
# its dry run, $work/NAME-reference.FORMAT.
make_tree "$work/template"
fresh_tree() {
  cp -a "$work/template" "$work/$1"
  "$batch" --dry-run --recursive --format "$2" -- "$work/$1" >"$work/$1-reference.$2" 2>/dev/null
}

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }
seconds_since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.1f", end - start }'; }

# check_run [--rerun] NAME: the parts of run NAME against its dry run, and
# the report that README's merge one-liner makes of them. With --rerun a
# row may say "unchanged" for a file an earlier attempt of its shard wrote.
check_run() {
  local rerun=()
  if [[ $1 == --rerun ]]; then
    rerun=(--rerun)
    shift
  fi
  local name=$1 reference merged
  reference=$(echo "$work/$name"-reference.*)
  merged=$work/$name-report.${reference##*.}
  if [[ $reference == *.csv ]]; then
    awk 'FNR > 1 || NR == 1' "$work/$name-parts"/part-*.csv >"$merged"
  else
    cat "$work/$name-parts"/part-*.jsonl >"$merged"
  fi
  python3 "$here/check_parts.py" "${rerun[@]}" "$reference" "$work/$name-parts" "$shards" \
    "$work/$name" "$merged" | sed "s/^/$name: /"
}

# --- Slurm -----------------------------------------------------------------

# The tasks of job array JOB, one a line, by task id: "TASK STATE EXIT
# RESTARTS HOST" (the controller keeps ended jobs for minutes; accounting is
# off).
array_tasks() {
  slurm scontrol show job --oneliner "$1" | awk '{
      for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = substr($i, length(kv[1]) + 2) }
      print f["ArrayTaskId"], f["JobState"], f["ExitCode"], f["Restarts"], f["BatchHost"]
    }' | sort -n
}

# slurm_job_done JOB: none of JOB's tasks is pending, running or completing.
slurm_job_done() { [[ -z $(slurm squeue --noheader --jobs "$1" --format %i 2>/dev/null) ]]; }

# tasks_check JOB N DIR: JOB's N tasks all completed with status 0, each
# task's output file in DIR ending with the batch's summary line.
tasks_check() {
  local job=$1 count=$2 dir=$3 task state exit_code host summary seen=0
  while read -r task state exit_code _ host; do
    summary=$(tail -n 1 "$dir/startoffset-batch-${job}_$task.out" 2>/dev/null || true)
    [[ $state == COMPLETED && $exit_code == 0:0 ]] ||
      fail "job $job: task $task ended $state with status $exit_code on $host; its output ends: $summary"
    [[ $summary =~ ^startoffset-batch:\ [0-9]+\ directories,\ [0-9]+\ warnings?,\ 0\ errors ]] ||
      fail "job $job: task $task's output ends with '$summary', not the batch's summary"
    ((++seen))
  done < <(array_tasks "$job")
  ((seen == count)) || fail "job $job: $seen tasks, not $count"
}

# The nodes that ran JOB's tasks, one a line.
task_hosts() { array_tasks "$1" | awk '{ print $5 }' | sort -u; }

# submit NAME [SBATCH OPTIONS...] [-- BATCH OPTIONS]: the installed job
# array script over $work/NAME, its parts into $work/NAME-parts, its output
# files in $work/NAME-out; the job's id in $job and its time in $start.
submit() {
  local name=$1
  shift
  local sbatch_options=()
  while (($# > 0)) && [[ $1 != -- ]]; do
    sbatch_options+=("$1")
    shift
  done
  mkdir -p "$work/$name-out"
  start=$(now)
  job=$(slurm sbatch --parsable --array=0-$((shards - 1)) --cpus-per-task=1 --requeue \
    --chdir="$work/$name-out" "${sbatch_options[@]}" "$recipes/startoffset-batch.sbatch" \
    "$work/$name" "$work/$name-parts" "$@") || fail "sbatch did not take the job array for $name"
}

wait_job() {
  wait_until "$2" slurm_job_done "$1" ||
    { slurm squeue >&2; fail "job $1 did not end in $(($2 / 10)) s"; }
}

# catch_batches NODE: stops each startoffset-batch in NODE as soon as it is
# seen (polled every 10 ms, for up to 60 s), and goes on watching for 0.3 s
# after the first, so that the node's other task is caught too; the pids in
# caught[].
catch_batches() {
  local node=$1 poll pid last=6000
  caught=()
  for ((poll = 0; poll < last; ++poll)); do
    for pid in $(node_processes "$node"); do
      if runs "$pid" startoffset-batch && [[ " ${caught[*]} " != *" $pid "* ]] &&
        kill -STOP "$pid" 2>/dev/null; then
        caught+=("$pid")
        ((last < poll + 30)) || last=$((poll + 30))
      fi
    done
    sleep 0.01
  done
  ((${#caught[@]} > 0))
}

# The write calls that the process PID has made: one for each startoffset.txt.
written_files() { awk '$1 == "syscw:" { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0; }

# run_caught_until FILES: lets the caught batches go on in slices of 20 ms
# until each has written FILES files (or has ended), at most 500 slices.
run_caught_until() {
  local files=$1 slice pid behind
  for ((slice = 0; slice < 500; ++slice)); do
    behind=()
    for pid in "${caught[@]}"; do
      if [[ -e /proc/$pid ]] && (($(written_files "$pid") < files)); then behind+=("$pid"); fi
    done
    ((${#behind[@]} > 0)) || return 0
    kill -CONT "${behind[@]}" 2>/dev/null || true
    sleep 0.02
    kill -STOP "${behind[@]}" 2>/dev/null || true
  done
}

# The shard (K of --shard K/N) that the process PID runs.
shard_of() { tr '\0' '\n' <"/proc/$1/cmdline" | awk 'take { sub("/.*", ""); print; exit } $0 == "--shard" { take = 1 }'; }

# lose_node_mid_run: the caught batches of $lost run to half their shard,
# then $lost goes down; says which shards were cut short, in cut[].
lose_node_mid_run() {
  local pid
  run_caught_until $((directories / shards / 2))
  cut=()
  for pid in "${caught[@]}"; do
    [[ -e /proc/$pid ]] && cut+=("$(shard_of "$pid")")
  done
  node_down "$lost"
  ((${#cut[@]} > 0)) || fail "$lost's tasks ended before the node was lost"
  echo "$lost lost, its batch cut short in shard ${cut[*]}"
}

# The sockets listening in this machine's own network namespace on the
# daemons' ports (slurmctld's 6817, slurmd's 6818, sshd's 22): the daemons
# of the check listen inside the nodes alone, so these do not change.
host_listeners() { ss -Htln '( sport = :6817 or sport = :6818 or sport = :22 )' | sort; }
listening_before=$(host_listeners)
listeners_check() {
  [[ $(host_listeners) == "$listening_before" ]] ||
    fail "a daemon listens outside the nodes: $(host_listeners)"
}

echo "== the cluster"
nodes_start "$work/run"
slurm_start "$work/run"
listeners_check

echo "== Slurm: a job array of $shards tasks over $directories directories"
fresh_tree slurm csv
submit slurm
wait_job "$job" 1200
slurm_time=$(seconds_since "$start")
tasks_check "$job" "$shards" "$work/slurm-out"
hosts=$(task_hosts "$job")
(($(wc -l <<<"$hosts") >= 3)) || fail "the tasks ran on ${hosts//$'\n'/ } alone, not on three nodes or more"
echo "slurm: the $shards tasks ended with status 0 in $slurm_time s, on ${hosts//$'\n'/ }"
check_run slurm

echo "== the check's own failure rows"
# expect_failure WHAT PATTERN COMMAND...: COMMAND, in a subshell, must fail
# with a line that holds PATTERN.
expect_failure() {
  local what=$1 pattern=$2 status=0
  shift 2
  ("$@") >/dev/null 2>"$work/failure.err" || status=$?
  if ((status == 0)) || ! grep -q -- "$pattern" "$work/failure.err"; then
    cat "$work/failure.err" >&2
    fail "$what: the check did not fail with '$pattern'"
  fi
  echo "failure row, $what: fails with: $(grep -m 1 -- "$pattern" "$work/failure.err")"
}
for row in missing foreign; do
  cp -a "$work/slurm-parts" "$work/$row-parts"
  cp "$work/slurm-reference.csv" "$work/$row-reference.csv"
  ln -s slurm "$work/$row"
done
rm "$work/missing-parts/part-3.csv"
cp "$work/foreign-parts/part-5.csv" "$work/foreign-parts/part-2.csv"
expect_failure "a part missing" "part-3.csv is missing: shard 3/$shards" check_run missing
expect_failure "a part holding another shard's rows" \
  "part-2.csv holds the rows of shard 5/$shards, not of shard 2/$shards" check_run foreign
# A task's status is the batch's: 2 for a bad command line.
mkdir "$work/bad"
submit bad --array=0-1 -- --jobs 0
wait_job "$job" 600
expect_failure "a task that ended with an error status" \
  "task 0 ended FAILED with status 2:0" tasks_check "$job" 2 "$work/bad-out"
rm -rf "$work/slurm"

echo "== Slurm: the same, with $lost lost while its tasks run"
fresh_tree slurm-lost csv
submit slurm-lost
catch_batches "$lost" || fail "no task of job $job started on $lost"
lose_node_mid_run
for k in "${cut[@]}"; do
  part=$work/slurm-lost-parts/part-$k.csv
  if [[ -e $part ]]; then
    echo "slurm-lost: the interrupted attempt left part-$k.csv with $(($(wc -l <"$part") - 1)) rows"
  else
    echo "slurm-lost: the interrupted attempt left no part-$k.csv"
  fi
done
wait_until 600 eval "[[ \$(slurm sinfo -h -n $lost -o %t) == down* ]]" ||
  fail "the controller did not find $lost down in 60 s"
down=$(seconds_since "$start")
# The node is taken back once its tasks run elsewhere (or are done).
wait_until 1800 eval "[[ -z \$(slurm squeue -h -j $job -t PENDING -o %i) ]]" ||
  { slurm squeue >&2; fail "the requeued tasks did not start again in 180 s"; }
node_up "$lost"
slurmd_start "$lost"
wait_job "$job" 1200
slurm_lost_time=$(seconds_since "$start")
tasks_check "$job" "$shards" "$work/slurm-lost-out"
requeued=$(array_tasks "$job" | awk '$4 > 0 { print $1 " on " $5 }')
for k in "${cut[@]}"; do
  grep -qE "^$k on (node[0-9]+)$" <<<"$requeued" ||
    fail "task $k, cut short on $lost, was not requeued: $(array_tasks "$job" | grep "^$k ")"
done
! grep -q " on $lost$" <<<"$requeued" || fail "a requeued task ran on $lost again: $requeued"
echo "slurm-lost: $lost down $down s after submission; requeued: $(echo "$requeued" |
  paste -sd, | sed 's/,/, /g'); all $shards tasks ended with status 0 in $slurm_lost_time s"
check_run --rerun slurm-lost | tee "$work/slurm-lost.check"
slurm_unchanged=$(grep -E 'rows unchanged' "$work/slurm-lost.check" | sed 's/^slurm-lost: //' |
  paste -sd ';' | sed 's/;/; /g')
[[ -n $slurm_unchanged ]] || fail "no requeued part has a row left unchanged"
# The batch's own time in each task's summary line: the requeued tasks'
# second attempts beside the tasks that ran once.
for ((k = 0; k < shards; ++k)); do
  seconds=$(tail -n 1 "$work/slurm-lost-out/startoffset-batch-${job}_$k.out" | awk '{ print $(NF - 1) }')
  if [[ " ${cut[*]} " == *" $k "* ]]; then echo "again $seconds"; else echo "once $seconds"; fi
done | sort -k1,1 -k2n | awk '{ t[$1] = t[$1] (t[$1] == "" ? "" : ", ") $2 " s" }
  END { print "slurm-lost: the batch runs of the requeued tasks took " t["again"] \
    "; of the tasks that ran once " t["once"] }'
rm -rf "$work/slurm-lost"

for name in slurmd-node4 slurmd-node3 slurmd-node2 slurmd-node1 slurmctld munged; do
  daemon_stop "$name"
done
for node in "${nodes[@]}" ctl; do
  [[ -z $(node_processes "$node") ]] || fail "processes left in $node: $(node_processes "$node")"
done
echo "slurm: the daemons are stopped, nothing of the cluster is left running"

echo "== GNU parallel: $shards shards over ssh to the four nodes, JSON Lines"
ssh_start "$work/ssh"
listeners_check
mkdir "$work/home"
# logins_by_node: "NODE COUNT" for each node's sshd, the logins so far.
logins_by_node() {
  local node
  for node in "${nodes[@]}"; do
    echo "$node $(grep -c 'Accepted publickey' "$work/run/sshd-$node.out" || true)"
  done
}
# shards_over_ssh NAME [PARALLEL OPTIONS...]: the installed recipe over
# $work/NAME from ctl, two jobs a host; its status in $status, its time in
# $start.
shards_over_ssh() {
  local name=$1
  shift
  start=$(now)
  status=0
  on_node ctl env HOME="$work/home" "$recipes/startoffset-shards.sh" "$work/$name" \
    "$work/$name-parts" "$shards" --sshlogin 2/node1,2/node2,2/node3,2/node4 \
    --ssh "ssh -F $ssh_config" "$@" -- --format jsonl --jobs 1 2>"$work/$name.err" &
  shards_pid=$!
}
fresh_tree parallel jsonl
before=$(logins_by_node)
shards_over_ssh parallel
wait "$shards_pid" || status=$?
parallel_time=$(seconds_since "$start")
((status == 0)) || { cat "$work/parallel.err" >&2; fail "the shards over ssh ended with status $status"; }
[[ $(grep -c '^startoffset-batch: .* 0 errors' "$work/parallel.err") -eq $shards ]] ||
  { cat "$work/parallel.err" >&2; fail "not one summary line a shard"; }
used=$(join <(echo "$before") <(logins_by_node) | awk '$3 > $2 { print $1 }')
(($(wc -l <<<"$used") >= 3)) || fail "the shards ran on ${used//$'\n'/ } alone, not on three hosts or more"
echo "parallel: the $shards shards ended with status 0 in $parallel_time s, on ${used//$'\n'/ }"
check_run parallel
rm -rf "$work/parallel"

echo "== GNU parallel: the same, with $lost lost while its shards run, and --retries"
fresh_tree parallel-lost jsonl
shards_over_ssh parallel-lost --retries 3
catch_batches "$lost" || fail "no shard started on $lost"
lose_node_mid_run
wait "$shards_pid" || status=$?
parallel_lost_time=$(seconds_since "$start")
((status == 0)) ||
  { cat "$work/parallel-lost.err" >&2; fail "the shards over ssh ended with status $status"; }
echo "parallel-lost: the shards ended with status 0 in $parallel_lost_time s"
check_run --rerun parallel-lost | tee "$work/parallel-lost.check"
parallel_unchanged=$(grep -E 'rows unchanged' "$work/parallel-lost.check" |
  sed 's/^parallel-lost: //' | paste -sd ';' | sed 's/;/; /g')

echo "figures: $directories directories, $shards tasks of 1 CPU on 4 nodes of 2 CPUs;" \
  "Slurm job array $slurm_time s from submission to the last task's end," \
  "$slurm_lost_time s with $lost lost (down after $down s; $slurm_unchanged);" \
  "GNU parallel over ssh $parallel_time s, $parallel_lost_time s with $lost lost" \
  "(${parallel_unchanged:-no row unchanged})"
echo "cluster check: ok, in $(($(date +%s) - check_start)) s"
