# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash
# A single-node Slurm cluster of this machine for one check, sourced:
#
#   source tests/cluster/slurm_node.sh
#   slurm_start DIR     # munged, slurmctld and slurmd, until the node is idle
#   slurm sbatch ...    # a Slurm command against that cluster
#   slurm_stop          # every daemon and job step it started, and nothing else
#
# Everything lives in DIR: a munge key made for the run, the sockets, the
# logs, the spool and state directories and a slurm.conf for this host's
# name, cores and memory. Its ports are free ones picked at the start, so
# that two runs on one machine do not meet. SLURM_CONF is set only on the
# commands run through slurm, never exported: it marks the processes of
# this cluster (the daemons, slurmstepd and the jobs inherit it), which is
# how slurm_stop finds what is left.

slurm_pids=()

# Runs a Slurm command against this cluster.
slurm() { SLURM_CONF=$slurm_dir/slurm.conf "$@"; }

# slurm_log NAME: the daemon's log and its own output, to standard error.
slurm_log() {
  local file
  for file in "$slurm_dir/$1.log" "$slurm_dir/$1.out"; do
    echo "--- $file:" >&2
    tail -n 40 "$file" >&2 2>/dev/null || echo "(none)" >&2
  done
}

# slurm_fail NAME MESSAGE: a daemon did not come up; its log, then status 1.
slurm_fail() {
  echo "slurm: $2" >&2
  slurm_log "$1"
  exit 1
}

# Two free TCP ports (on every address, as the daemons bind them), one a line.
free_ports() {
  python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("", 0))
print("\n".join(str(s.getsockname()[1]) for s in sockets))'
}

# wait_until TENTHS COMMAND...: runs COMMAND every tenth of a second until
# it succeeds; status 1 when TENTHS tries have failed.
wait_until() {
  local tenths=$1
  shift
  for ((try = 0; try < tenths; ++try)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# wait_for_daemon NAME TENTHS COMMAND...: waits until COMMAND succeeds; fails
# with NAME's log when the daemon (the last one started) has ended or
# TENTHS tries have failed.
wait_for_daemon() {
  local name=$1 tenths=$2 pid=${slurm_pids[-1]}
  shift 2
  for ((try = 0; try < tenths; ++try)); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || slurm_fail "$name" "$name ended at its start"
    sleep 0.1
  done
  slurm_fail "$name" "$name did not start in $((tenths / 10)) s"
}

slurm_start() {
  slurm_dir=$1
  local host
  host=$(hostname -s)
  mkdir -p "$slurm_dir/spool" "$slurm_dir/state"
  # munged wants every directory above its socket searchable by all
  # (DIR's parent is the caller's to open).
  chmod 755 "$slurm_dir"

  mungekey --create --keyfile="$slurm_dir/munge.key" ||
    { echo "slurm: no munge key could be made" >&2; exit 1; }
  munged --foreground --key-file="$slurm_dir/munge.key" --socket="$slurm_dir/munge.socket" \
    --pid-file="$slurm_dir/munged.pid" --log-file="$slurm_dir/munged.log" \
    --seed-file="$slurm_dir/munged.seed" </dev/null >"$slurm_dir/munged.out" 2>&1 &
  slurm_pids+=($!)
  wait_for_daemon munged 100 munge --socket="$slurm_dir/munge.socket" --no-input

  local ports
  mapfile -t ports < <(free_ports)
  # The node as slurmd sees it (CPUs, boards, sockets, cores, memory), less
  # a little memory so that a change while the run goes on keeps it usable.
  local node
  node=$(slurmd -C | head -n 1)
  [[ $node =~ ^(NodeName=.*RealMemory=)([0-9]+)$ ]] ||
    { echo "slurm: slurmd -C gave no node line: $node" >&2; exit 1; }
  node=${BASH_REMATCH[1]}$((BASH_REMATCH[2] * 9 / 10))
  cat >"$slurm_dir/slurm.conf" <<EOF
ClusterName=startoffset-check
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm_dir/munge.socket
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool/%n
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/slurmctld.log
SlurmdLogFile=$slurm_dir/slurmd.log
PlugStackConfig=$slurm_dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
ReturnToService=2
MaxArraySize=1001
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=check Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
  : >"$slurm_dir/plugstack.conf"

  # Started as plain commands, so that $! is the daemon itself.
  SLURM_CONF=$slurm_dir/slurm.conf slurmctld -D -i </dev/null >"$slurm_dir/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  wait_for_daemon slurmctld 150 slurm scontrol ping
  SLURM_CONF=$slurm_dir/slurm.conf slurmd -D </dev/null >"$slurm_dir/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  if ! (wait_for_daemon slurmd 300 slurm_node_idle); then
    slurm sinfo -N -l >&2 || true
    slurm_log slurmctld
    exit 1
  fi
  echo "slurm: $host up, $(slurm sinfo -h -N -o '%c CPUs, %m MB, %t')"
}

slurm_node_idle() { [[ $(slurm sinfo -h -N -o %t) == idle ]]; }

# The pids of the processes that carry this cluster's SLURM_CONF, the
# daemons included.
slurm_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $pid != "$$" && $pid != "$BASHPID" ]] || continue
    if grep -qszxF "SLURM_CONF=$slurm_dir/slurm.conf" "$environ"; then
      echo "$pid"
    fi
  done
  return 0
}

# Cancels what is still queued, stops the daemons (slurmd, slurmctld,
# munged), then ends any job step left behind; says what had to be ended.
slurm_stop() {
  [[ -n ${slurm_dir:-} ]] || return 0
  if ((${#slurm_pids[@]} >= 2)) && slurm squeue -h -o %i 2>/dev/null | grep -q .; then
    slurm scancel --full --user=root 2>/dev/null || true
    wait_until 100 slurm_queue_empty || echo "slurm: jobs still queued after scancel" >&2
  fi
  local i pid
  for ((i = ${#slurm_pids[@]} - 1; i >= 0; --i)); do
    pid=${slurm_pids[i]}
    kill "$pid" 2>/dev/null || continue
    wait_until 100 eval "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_pids=()
  local left
  left=$(slurm_processes)
  if [[ -n $left ]]; then
    echo "slurm: ending processes left behind: $left" >&2
    # shellcheck disable=SC2086 # one pid a word
    kill -KILL $left 2>/dev/null || true
  fi
  return 0
}

slurm_queue_empty() { ! slurm squeue -h -o %i | grep -q .; }
