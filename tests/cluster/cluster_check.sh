#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs the installed recipes (BUILD_DIR installed into a folder of the run,
# as its package installs them) on a simulated cluster of this machine: four
# nodes in network, UTS and mount namespaces of their own (each with a /tmp
# of its own), on a bridge in a fifth (ctl), with job accounting (slurmdbd
# over mariadb on ctl). node3's clock is 10 minutes ahead of the others'
# (its batch runs under faketime, built for that without static linking).
# The trees and OUTDIRs are on a network file system: a folder that ctl
# serves over SFTP and each node mounts with sshfs at the same path, with
# no cache in between and no reconnect (see file_server.sh); the Slurm
# output files and the merged reports stay beside it. Over a fresh tree of
# $directories directories in 8 shards each time, each run's parts merged
# by the installed merge recipe as a Slurm job that depends on the array
# (and by the GNU parallel recipe itself), each row checked by the merge's
# verdict and by every directory's file:
#
# - the job array: its tasks run on at least three nodes, node3 among them,
#   and end COMPLETED (sacct); the merge writes the report; then a part
#   copied over another fails the merge, naming that shard;
# - a task stopped until its time limit and a task cancelled at half: the
#   merge names both tasks (TIMEOUT, CANCELLED) and both shards, and writes
#   nothing;
# - an OUTDIR that holds the parts of an earlier run of 10 shards: the
#   merge names shards 8 and 9;
# - node4 lost before the tasks start, node1 lost after its tasks wrote
#   their parts, before the merge job starts: merged whole;
# - node2 and node3 lost at once while their tasks run, cut at half:
#   requeued on the others, merged whole, "unchanged" where the first
#   attempt had written the file; the temporaries that the lost batches
#   were writing when their links went may stay on the server;
# - node2 hung (everything in it stopped, cut from the controller, its
#   mount kept) while its tasks run: requeued on node3, whose clock is
#   ahead, the second attempts end, leave the hung attempts' temporaries
#   alone and are merged; then node2 comes back and its first attempts run on to their
#   end, their parts landing last; merged again, whole;
# - GNU parallel over ssh to the four nodes (an sshd on each), and again
#   with node2 lost mid-run and --retries giving its shards to another host
#   (its temporaries may stay on the server).
#
# Only these two rows of lost nodes, and the hung node's while it hangs,
# may find a temporary file in the tree or OUTDIR; every other finds none.
#
# The check runs in a mount namespace of its own: its /run (munged's and
# mariadbd's sockets, sshd's privilege folder, the network namespaces) and
# its tmpfs (mode 0700 from the start) are seen by no other process of the
# machine, so that two checks can run at once and nothing is left mounted.
# Every daemon is stopped by its pid and the namespaces removed, also on
# failure.
#
#   tests/cluster/cluster_check.sh BUILD_DIR
#
# With CLUSTER_CHECK_KEEP set, the run's folder (the trees, parts, logs) is
# kept for a look, on the disk (/var/tmp) rather than in memory.
set -euo pipefail

if [[ -z ${STARTOFFSET_CLUSTER_CHECK_NS:-} ]]; then
  STARTOFFSET_CLUSTER_CHECK_NS=$$ exec unshare --mount --propagation private -- "$BASH" "$0" "$@"
fi
unset STARTOFFSET_CLUSTER_CHECK_NS

# shellcheck source=tests/cluster/batch_under_test.sh
source "$(dirname "$0")/batch_under_test.sh"
build=${STARTOFFSET_BATCH%/*}
directories=${CLUSTER_CHECK_DIRECTORIES:-10000}
shards=8

# shellcheck source=tests/cluster/nodes.sh
source "$here/nodes.sh"
# shellcheck source=tests/cluster/slurm_cluster.sh
source "$here/slurm_cluster.sh"
# shellcheck source=tests/cluster/ssh_hosts.sh
source "$here/ssh_hosts.sh"
# shellcheck source=tests/cluster/file_server.sh
source "$here/file_server.sh"
check_start=$(date +%s)
# This check's own /run, in memory.
mount -t tmpfs -o mode=0755,size=64m startoffset-cluster-run /run
# The folder of the run (0700, as mktemp makes it), and over it a file
# system in memory of the run's own, 0700 from its start: the trees (30,000
# files and folders each) are made and removed in seconds.
work=$(mktemp -d /var/tmp/startoffset-cluster.XXXXXX)
[[ -n ${CLUSTER_CHECK_KEEP:-} ]] || mount -t tmpfs -o size=3g,mode=0700 startoffset-cluster "$work"
# The file server's export: each tree and OUTDIR are made in it, and the
# nodes reach them over sshfs alone.
share=$work/share
cleanup() {
  nodes_stop || true
  if [[ -n ${CLUSTER_CHECK_KEEP:-} ]]; then
    echo "cluster check: the run's folder is kept: $work" >&2
    return
  fi
  umount "$work" && rmdir "$work"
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
for recipe in startoffset-batch.sbatch startoffset-merge.sbatch startoffset-shards.sh; do
  [[ -x $recipes/$recipe ]] || fail "the install has no $recipes/$recipe"
done
# node3's clock: faketime reaches a program through the dynamic linker, so
# node3 runs the same sources linked without -static.
cmake -S "$repo" -B "$work/build-dynamic" -G Ninja -DSTARTOFFSET_STATIC=OFF -DSTARTOFFSET_TESTS=OFF \
  -DCMAKE_BUILD_TYPE="$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" >/dev/null
cmake --build "$work/build-dynamic" --target startoffset-batch -j6 >/dev/null
ahead=$work/build-dynamic/startoffset-batch
cat >"$work/startoffset-batch" <<WRAPPER
#!/bin/bash
# The batch of each node: node3's clock is 10 minutes ahead.
if [[ \$(hostname) == node3 ]]; then exec faketime -f +10m "$ahead" "\$@"; fi
exec "$batch" "\$@"
WRAPPER
chmod 755 "$work/startoffset-batch"
[[ $(faketime -f +10m "$ahead" --version) == "$("$batch" --version)" ]] ||
  fail "the batch under faketime is not the installed one's version"
export STARTOFFSET_BATCH=$work/startoffset-batch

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
  cp -a "$work/template" "$share/$1"
  "$batch" --dry-run --recursive --format "$2" -- "$share/$1" >"$work/$1-reference.$2" 2>/dev/null
}

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }
seconds_since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.1f", end - start }'; }

# check_run [--rerun] [--cut K,...] NAME [MERGED]: the parts of run NAME
# against its dry run, every directory's file, and MERGED, the merged
# report, against the dry run's rows (with check_parts.py's options).
check_run() {
  local options=()
  while [[ $1 == --* ]]; do
    options+=("$1")
    [[ $1 == --cut ]] && options+=("$2") && shift
    shift
  done
  local name=$1 reference
  shift
  reference=$(echo "$work/$name"-reference.*)
  python3 "$here/check_parts.py" "${options[@]}" "$reference" "$share/$name-parts" "$shards" \
    "$share/$name" "$@" | sed "s/^/$name: /"
}

# --- Slurm -----------------------------------------------------------------

# The tasks of job array JOB, one a line, by task id: "TASK STATE EXIT
# RESTARTS HOST", as the controller has them.
array_tasks() {
  slurm scontrol show job --oneliner "$1" | awk '{
      for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = substr($i, length(kv[1]) + 2) }
      print f["ArrayTaskId"], f["JobState"], f["ExitCode"], f["Restarts"], f["BatchHost"]
    }' | sort -n
}

# The end of each task of JOB in the accounting: "TASK STATE EXIT", by
# task id (the last attempt of each).
accounted_tasks() {
  slurm sacct --noheader --parsable2 --allocations --jobs "$1" --format=JobID,State,ExitCode |
    awk -F '|' '{ n = split($1, id, "_"); sub(/ .*/, "", $2); if (n == 2) print id[2], $2, $3 }' | sort -n
}

# slurm_job_done JOB: none of JOB's tasks is pending, running or completing.
slurm_job_done() { [[ -z $(slurm squeue --noheader --jobs "$1" --format %i 2>/dev/null) ]]; }

# tasks_check JOB N DIR: JOB's N tasks all completed with status 0 by the
# accounting and the controller, each task's output file in DIR ending with
# the batch's summary line.
tasks_check() {
  local job=$1 count=$2 dir=$3 task state exit_code host summary seen=0 accounted
  wait_until 100 eval "[[ \$(accounted_tasks $job | awk '\$2 == \"COMPLETED\"' | wc -l) -ge $count ]]" || true
  accounted=$(accounted_tasks "$job")
  while read -r task state exit_code _ host; do
    summary=$(tail -n 1 "$dir/startoffset-batch-${job}_$task.out" 2>/dev/null || true)
    [[ $state == COMPLETED && $exit_code == 0:0 ]] ||
      fail "job $job: task $task ended $state with status $exit_code on $host; its output ends: $summary"
    grep -qx "$task COMPLETED 0:0" <<<"$accounted" ||
      fail "job $job: task $task is not COMPLETED 0:0 in the accounting: $(grep "^$task " <<<"$accounted")"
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
    "$share/$name" "$share/$name-parts" "$@") || fail "sbatch did not take the job array for $name"
  job=${job%%;*}
}

# submit_merge NAME JOB [SBATCH OPTIONS...]: the installed merge recipe as a
# job that depends on JOB (afterany), its report $work/NAME-report.csv; its
# id in $merge_job.
submit_merge() {
  local name=$1 array=$2
  shift 2
  rm -f "$work/$name-report.csv"
  merge_job=$(slurm sbatch --parsable --dependency="afterany:$array" --chdir="$work/$name-out" "$@" \
    "$recipes/startoffset-merge.sbatch" "$array" "$shards" "$share/$name-parts" \
    "$work/$name-report.csv") || fail "sbatch did not take the merge job for $name"
  merge_job=${merge_job%%;*}
}

wait_job() {
  wait_until "$2" slurm_job_done "$1" ||
    { slurm squeue >&2; fail "job $1 did not end in $(($2 / 10)) s"; }
}

# merge_verdict NAME ok|fail [LINE...]: waits for $merge_job; with ok, it
# ended COMPLETED and wrote the report; with fail, it ended FAILED, wrote
# no report, and its output holds each LINE (grep -E), and no fault that
# none of them names. Says what it said.
merge_verdict() {
  local name=$1 want=$2 output line state
  shift 2
  wait_job "$merge_job" 600
  output=$work/$name-out/startoffset-merge-$merge_job.out
  state=$(slurm scontrol show job --oneliner "$merge_job" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2)
  if [[ $want == ok ]]; then
    [[ $state == COMPLETED && -s $work/$name-report.csv ]] ||
      { cat "$output" >&2; fail "$name: the merge job ended $state, not COMPLETED with a report"; }
    grep -q "^startoffset-batch: merged $shards parts" "$output" ||
      { cat "$output" >&2; fail "$name: the merge's output has no summary"; }
  else
    [[ $state == FAILED && ! -e $work/$name-report.csv ]] ||
      { cat "$output" >&2; fail "$name: the merge job ended $state, not FAILED without a report"; }
    local expected=()
    for line in "$@"; do
      grep -qE -- "$line" "$output" || { cat "$output" >&2; fail "$name: the merge did not say '$line'"; }
      expected+=(-e "$line")
    done
    line=$(grep -E '^(startoffset-merge.sbatch: task |startoffset-batch: merge: )' "$output" |
      grep -vE "${expected[@]}" || true)
    [[ -z $line ]] || { cat "$output" >&2; fail "$name: the merge also said: $line"; }
  fi
  echo "$name: the merge job ended $state: $(grep -vE 'ended on their own|not written' "$output" |
    paste -sd ';' | sed 's/;/; /g')"
}

# catch_batches NODE...: stops each startoffset-batch in the NODEs as soon
# as it is seen (polled every 10 ms, for up to 60 s), until two a node are
# caught or 3 s have passed since the first; the pids in caught[].
catch_batches() {
  local poll pid node last=6000
  caught=()
  for ((poll = 0; poll < last && ${#caught[@]} < 2 * $#; ++poll)); do
    for node in "$@"; do
      for pid in $(node_processes "$node"); do
        if runs "$pid" startoffset-batch && [[ " ${caught[*]} " != *" $pid "* ]] &&
          kill -STOP "$pid" 2>/dev/null; then
          caught+=("$pid")
          ((last < poll + 300)) || last=$((poll + 300))
        fi
      done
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

# caught_shards: the shards of the caught batches still alive, in cut[].
caught_shards() {
  local pid
  cut=()
  for pid in "${caught[@]}"; do
    [[ -e /proc/$pid ]] && cut+=("$(shard_of "$pid")")
  done
  ((${#cut[@]} > 0)) || fail "the caught batches ended before they could be cut short"
}

# requeued_check JOB: each shard in cut[] was requeued and ran again on a
# node other than those in lost[]; all tasks ended COMPLETED.
requeued_check() {
  local job=$1 k node requeued
  tasks_check "$job" "$shards" "$work/$name-out"
  requeued=$(array_tasks "$job" | awk '$4 > 0 { print $1 " on " $5 }')
  for k in "${cut[@]}"; do
    grep -qE "^$k on (node[0-9]+)$" <<<"$requeued" ||
      fail "task $k, cut short, was not requeued: $(array_tasks "$job" | grep "^$k ")"
  done
  for node in "${lost[@]}"; do
    ! grep -q " on $node$" <<<"$requeued" || fail "a requeued task ran on $node again: $requeued"
  done
  echo "$name: requeued: $(paste -sd, <<<"$requeued" | sed 's/,/, /g'); all $shards tasks COMPLETED"
}

# nodes_back NODE...: each NODE's link up and its slurmd started again.
nodes_back() {
  local node
  for node in "$@"; do
    node_up "$node"
    file_server_mount "$node"
    slurmd_start "$node"
  done
}

# wait_down NODE...: until the controller has each NODE down.
wait_down() {
  local node
  for node in "$@"; do
    wait_until 600 eval "[[ \$(slurm sinfo -h -n $node -o %t) == down* ]]" ||
      fail "the controller did not find $node down in 60 s"
  done
}

# The sockets listening in this machine's own network namespace on the
# daemons' ports (slurmctld's 6817, slurmd's 6818, slurmdbd's 6819, sshd's
# 22): the daemons of the check listen inside the nodes alone, so these do
# not change.
host_listeners() { ss -Htln '( sport = :6817 or sport = :6818 or sport = :6819 or sport = :22 )' | sort; }
listening_before=$(host_listeners)
listeners_check() {
  [[ $(host_listeners) == "$listening_before" ]] ||
    fail "a daemon listens outside the nodes: $(host_listeners)"
}

echo "== the cluster"
nodes_start "$work/run"
file_server_start "$work/files" "$share"
slurm_start "$work/run"
listeners_check

name=slurm
echo "== Slurm: a job array of $shards tasks over $directories directories, merged by a dependent job"
fresh_tree "$name" csv
submit "$name"
submit_merge "$name" "$job"
wait_job "$job" 1200
slurm_time=$(seconds_since "$start")
tasks_check "$job" "$shards" "$work/$name-out"
hosts=$(task_hosts "$job")
(($(wc -l <<<"$hosts") >= 3)) || fail "the tasks ran on ${hosts//$'\n'/ } alone, not on three nodes or more"
grep -qx node3 <<<"$hosts" || fail "no task ran on node3, the node whose clock is ahead"
echo "$name: the $shards tasks ended COMPLETED in $slurm_time s, on ${hosts//$'\n'/ }"
merge_verdict "$name" ok
check_run "$name" "$work/$name-report.csv"

echo "== a part copied over another"
cp "$share/$name-parts/part-5.csv" "$share/$name-parts/part-2.csv"
submit_merge "$name" "$job"
merge_verdict "$name" fail '^startoffset-batch: merge: shard 2: '
check_run --cut 2 "$name"
rm -rf "${share:?}/$name"

name=slurm-cut
echo "== a task stopped until its time limit (a minute, the least Slurm takes), a task cancelled at half its shard"
fresh_tree "$name" csv
submit "$name" --time=1
submit_merge "$name" "$job"
catch_batches node1 node2 || fail "no task of job $job started on node1 or node2"
((${#caught[@]} >= 2)) || fail "not two tasks caught on node1 and node2: ${caught[*]}"
# Two of them are cut short; any other goes on.
kill -CONT "${caught[@]:2}" 2>/dev/null || true
caught=("${caught[@]:0:2}")
run_caught_until $((directories / shards / 2))
caught_shards
((${#cut[@]} == 2)) || fail "a caught batch ended before half its shard"
slurm scancel "${job}_${cut[0]}"
cut_start=$(now)
wait_job "$job" 1200
echo "$name: task ${cut[0]} cancelled, task ${cut[1]} stopped: the job ended $(seconds_since "$cut_start") s later"
merge_verdict "$name" fail "task ${cut[0]}: CANCELLED" "task ${cut[1]}: TIMEOUT" \
  "^startoffset-batch: merge: shard ${cut[0]}: " "^startoffset-batch: merge: shard ${cut[1]}: "
check_run --cut "${cut[0]},${cut[1]}" "$name"
rm -rf "${share:?}/$name"

name=slurm-stale
echo "== an OUTDIR that holds the parts of an earlier run of 10 shards"
fresh_tree "$name" csv
shards=10 submit "$name" -- --dry-run
wait_job "$job" 1200
submit "$name"
submit_merge "$name" "$job"
wait_job "$job" 1200
tasks_check "$job" "$shards" "$work/$name-out"
merge_verdict "$name" fail '^startoffset-batch: merge: shard 8: ' '^startoffset-batch: merge: shard 9: '
check_run "$name"
rm -rf "${share:?}/$name"

name=slurm-nodes
echo "== node4 lost before the tasks start, node1 lost after its tasks wrote their parts"
node_down node4
wait_down node4
fresh_tree "$name" csv
submit "$name"
# The merge held until node1 is lost.
submit_merge "$name" "$job" --hold
wait_job "$job" 1800
tasks_check "$job" "$shards" "$work/$name-out"
hosts=$(task_hosts "$job")
! grep -qx node4 <<<"$hosts" || fail "a task ran on node4, which was down"
on_node1=$(array_tasks "$job" | awk '$5 == "node1" { print $1 }' | paste -sd ' ')
[[ -n $on_node1 ]] || fail "no task ran on node1"
node_down node1
slurm scontrol release "$merge_job"
echo "$name: the tasks ran on ${hosts//$'\n'/ }; node1 lost after writing the parts of shard $on_node1"
merge_verdict "$name" ok
check_run "$name" "$work/$name-report.csv"
nodes_back node4 node1
rm -rf "${share:?}/$name"

name=slurm-two
echo "== node2 and node3 lost at once while their tasks run"
lost=(node2 node3)
fresh_tree "$name" csv
submit "$name"
submit_merge "$name" "$job"
catch_batches node2 node3 || fail "no task of job $job started on node2 or node3"
run_caught_until $((directories / shards / 2))
caught_shards
ip -n "$(node_netns node2)" link set eth0 down
ip -n "$(node_netns node3)" link set eth0 down
node_down node2
node_down node3
echo "$name: node2 and node3 lost, their batches cut short in shard ${cut[*]}"
wait_job "$job" 1800
slurm_two_time=$(seconds_since "$start")
requeued_check "$job"
merge_verdict "$name" ok
check_run --rerun --lost "$name" "$work/$name-report.csv" | tee "$work/$name.check"
slurm_unchanged=$(grep -E 'rows unchanged' "$work/$name.check" | sed "s/^$name: //" |
  paste -sd ';' | sed 's/;/; /g')
nodes_back node2 node3
rm -rf "${share:?}/$name"

name=slurm-back
echo "== node2 hung while its tasks run, requeued, then back: its first attempts run on to their end"
lost=(node2)
fresh_tree "$name" csv
submit "$name"
submit_merge "$name" "$job"
catch_batches node2 || fail "no task of job $job started on node2"
run_caught_until $((directories / shards / 2))
caught_shards
first=("${caught[@]}")
# Hung: everything in node2 stops (its sshfs too) and the controller hears
# from it no more; the file server keeps its connection, as a server keeps
# a client that is slow to answer.
node_cut_from_controller node2
hung=$(node_processes node2)
# shellcheck disable=SC2086 # one pid a word
kill -STOP $hung
# The second attempts run on node3 (node1 and node4 drained meanwhile),
# whose clock is 10 minutes ahead: by it the hung attempts' temporaries
# look old, and their locks are those of node2's mount alone, which node3's
# does not see. The file system's own clock says they are not.
second_nodes=node3 drained=node1,node4
slurm scontrol update nodename="$drained" state=drain reason=startoffset-check
wait_job "$job" 1800
slurm scontrol update nodename="$drained" state=resume
requeued_check "$job"
[[ -z $(array_tasks "$job" | awk -v on=",$second_nodes," '$4 > 0 && index(on, "," $5 ",") == 0') ]] ||
  fail "a second attempt ran elsewhere than on $second_nodes: $(array_tasks "$job" | awk '$4 > 0')"
merge_verdict "$name" ok
# The temporaries that the hung attempts hold are theirs: the second
# attempts, whatever the clocks say, leave them alone.
check_run --rerun --held "$name" "$work/$name-report.csv"
# node2 comes back: everything in it goes on, still cut from the
# controller, so that its first attempts end and put their parts in place
# after the second attempts' before the controller can stop them.
# shellcheck disable=SC2086 # one pid a word
kill -CONT $hung
for pid in "${first[@]}"; do
  wait_until 600 eval "[[ ! -e /proc/$pid || \$(awk '{ print \$3 }' /proc/$pid/stat) == Z ]]" ||
    fail "node2's first attempt $pid did not end"
done
landed=$(for k in "${cut[@]}"; do stat -c '%Y' "$share/$name-parts/part-$k.done"; done | paste -sd ' ')
node_rejoin_controller node2
echo "$name: node2's first attempts of shard ${cut[*]} ended after the second ones, their markers at $landed"
submit_merge "$name" "$job"
merge_verdict "$name" ok
check_run --rerun "$name" "$work/$name-report.csv"
if ! wait_until 300 slurm_node_idle node2; then
  daemon_stop slurmd-node2
  slurmd_start node2
fi
rm -rf "${share:?}/$name"

for name in slurmd-node4 slurmd-node3 slurmd-node2 slurmd-node1 slurmctld slurmdbd mariadbd munged; do
  daemon_stop "$name"
done
for node in "${nodes[@]}" ctl; do
  left=()
  for pid in $(node_processes "$node"); do
    file_service_process "$pid" || left+=("$pid")
  done
  ((${#left[@]} == 0)) || fail "processes left in $node: ${left[*]}"
done
echo "slurm: the daemons are stopped, nothing of the cluster is left running but the file service"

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
# $work/NAME from ctl, two jobs a host, its merged report (its standard
# output) in $work/NAME-report.jsonl; its status in $status, its time in
# $start.
shards_over_ssh() {
  local name=$1
  shift
  start=$(now)
  status=0
  on_node ctl env HOME="$work/home" "$recipes/startoffset-shards.sh" "$share/$name" \
    "$share/$name-parts" "$shards" --sshlogin 2/node1,2/node2,2/node3,2/node4 \
    --ssh "ssh -F $ssh_config" "$@" -- --format jsonl --jobs 1 >"$work/$name-report.jsonl" \
    2>"$work/$name.err" &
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
grep -q "^startoffset-batch: merged $shards parts" "$work/parallel.err" ||
  { cat "$work/parallel.err" >&2; fail "the recipe's merge gave no summary"; }
check_run parallel "$work/parallel-report.jsonl"
rm -rf "$share/parallel"

echo "== GNU parallel: the same, with node2 lost while its shards run, and --retries"
fresh_tree parallel-lost jsonl
shards_over_ssh parallel-lost --retries 3
catch_batches node2 || fail "no shard started on node2"
run_caught_until $((directories / shards / 2))
caught_shards
node_down node2
echo "node2 lost, its batch cut short in shard ${cut[*]}"
wait "$shards_pid" || status=$?
parallel_lost_time=$(seconds_since "$start")
((status == 0)) ||
  { cat "$work/parallel-lost.err" >&2; fail "the shards over ssh ended with status $status"; }
echo "parallel-lost: the shards ended with status 0 in $parallel_lost_time s"
check_run --rerun --lost parallel-lost "$work/parallel-lost-report.jsonl" | tee "$work/parallel-lost.check"
parallel_unchanged=$(grep -E 'rows unchanged' "$work/parallel-lost.check" |
  sed 's/^parallel-lost: //' | paste -sd ';' | sed 's/;/; /g')

echo "figures: $directories directories, $shards tasks of 1 CPU on 4 nodes of 2 CPUs;" \
  "Slurm job array $slurm_time s from submission to the last task's end," \
  "$slurm_two_time s with node2 and node3 lost ($slurm_unchanged);" \
  "GNU parallel over ssh $parallel_time s, $parallel_lost_time s with node2 lost" \
  "(${parallel_unchanged:-no row unchanged})"
echo "cluster check: ok, in $(($(date +%s) - check_start)) s"
