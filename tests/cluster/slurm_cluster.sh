# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash disable=SC2154 # nodes and nodes_dir are those of nodes.sh
# A Slurm cluster over the hosts of nodes.sh, for one check, sourced after it:
#
#   source tests/cluster/slurm_cluster.sh
#   slurm_start DIR     # munged and slurmctld in ctl, a slurmd in each node
#   slurm sbatch ...    # a Slurm command against that cluster, from ctl
#   slurmd_start NODE   # NODE's slurmd (again), until the node is idle
#
# nodes_stop stops the daemons. Everything lives in DIR: a munge key made
# for the run, the one munged's socket (which every host sees, the file
# system being shared), the logs, the spool and state directories and a
# slurm.conf of four nodes of 2 CPUs each. A node that stops answering is
# down after SlurmdTimeout (5 s), and its batch jobs are requeued, to start
# again once a job credential's life (cred_expire, 10 s here, 120 s by
# default) has passed; ReturnToService=2 takes the node back once its
# slurmd registers again.

slurm_dir=

# Runs a Slurm command against this cluster, on ctl.
slurm() { SLURM_CONF=$slurm_dir/slurm.conf on_node ctl "$@"; }

slurm_start() {
  slurm_dir=$1
  mkdir -p "$slurm_dir/spool" "$slurm_dir/state"
  # munged wants every directory above its socket searchable by all
  # (DIR's parent is the caller's to open).
  chmod 755 "$slurm_dir"

  mungekey --create --keyfile="$slurm_dir/munge.key" ||
    { echo "slurm: no munge key could be made" >&2; exit 1; }
  daemon_start munged ctl munged --foreground --key-file="$slurm_dir/munge.key" \
    --socket="$slurm_dir/munge.socket" --pid-file="$slurm_dir/munged.pid" \
    --log-file="$nodes_dir/munged.log" --seed-file="$slurm_dir/munged.seed"
  daemon_wait munged 100 munge --socket="$slurm_dir/munge.socket" --no-input

  local node
  {
    cat <<EOF
ClusterName=startoffset-check
SlurmctldHost=ctl($(node_address ctl))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm_dir/munge.socket,cred_expire=10
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool/%n
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd-%n.pid
SlurmctldLogFile=$nodes_dir/slurmctld.log
SlurmdLogFile=$nodes_dir/slurmd-%n.log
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
SlurmdParameters=config_overrides
SlurmdTimeout=5
SlurmctldTimeout=10
MessageTimeout=3
KillWait=5
ReturnToService=2
JobRequeue=1
MaxArraySize=1001
EOF
    for node in "${nodes[@]}"; do
      echo "NodeName=$node NodeAddr=$(node_address "$node") CPUs=2 RealMemory=1000 State=UNKNOWN"
    done
    echo "PartitionName=check Nodes=$(IFS=,; echo "${nodes[*]}") Default=YES MaxTime=INFINITE State=UP"
  } >"$slurm_dir/slurm.conf"
  : >"$slurm_dir/plugstack.conf"

  daemon_start slurmctld ctl env SLURM_CONF="$slurm_dir/slurm.conf" slurmctld -D -i
  daemon_wait slurmctld 150 slurm scontrol ping
  for node in "${nodes[@]}"; do
    slurmd_start "$node"
  done
  echo "slurm: $(slurm sinfo -h -N -o '%N %c CPUs %t' | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
}

# slurmd_start NODE: NODE's slurmd, started until the controller has the
# node idle.
slurmd_start() {
  mkdir -p "$slurm_dir/spool/$1"
  daemon_start "slurmd-$1" "$1" env SLURM_CONF="$slurm_dir/slurm.conf" slurmd -D
  daemon_wait "slurmd-$1" 300 slurm_node_idle "$1"
}

slurm_node_idle() { [[ $(slurm sinfo -h -n "$1" -o %t) == idle ]]; }
