# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash disable=SC2154 # nodes and nodes_dir are those of nodes.sh
# A Slurm cluster over the hosts of nodes.sh, for one check, sourced after it:
#
#   source tests/cluster/slurm_cluster.sh
#   slurm_start DIR     # munged, mariadbd, slurmdbd and slurmctld in ctl,
#                       # a slurmd in each node
#   slurm sbatch ...    # a Slurm command against that cluster, from ctl
#   slurmd_start NODE   # NODE's slurmd (again), until the node is idle
#
# nodes_stop stops the daemons. Everything lives in DIR: a munge key made
# for the run, the logs, the spool and state directories, the accounting's
# database and a slurm.conf of four nodes of 2 CPUs each; munged's socket
# is /run/munge/munge.socket.2 and mariadbd's /run/mysqld/mysqld.sock, in the
# check's own /run (every host sees it, none of the machine's). Job
# accounting is on: slurmctld sends each job's record to slurmdbd, which
# keeps it in mariadb, so that sacct gives each task's end state. A node
# that stops answering is down after SlurmdTimeout (5 s), and its batch
# jobs are requeued, to start again once a job credential's life
# (cred_expire, 10 s here, 120 s by default) has passed; ReturnToService=2
# takes the node back once its slurmd registers again.

slurm_dir=

# Runs a Slurm command against this cluster, on ctl.
slurm() { SLURM_CONF=$slurm_dir/slurm.conf on_node ctl "$@"; }

slurm_start() {
  slurm_dir=$1
  mkdir -p "$slurm_dir/spool" "$slurm_dir/state"
  # The default socket, so that every client finds it without being told.
  local munge_socket=/run/munge/munge.socket.2
  mkdir -m 755 /run/munge /run/mysqld

  mungekey --create --keyfile="$slurm_dir/munge.key" ||
    { echo "slurm: no munge key could be made" >&2; exit 1; }
  daemon_start munged ctl munged --foreground --key-file="$slurm_dir/munge.key" \
    --socket="$munge_socket" --pid-file="$slurm_dir/munged.pid" \
    --log-file="$nodes_dir/munged.log" --seed-file="$slurm_dir/munged.seed"
  daemon_wait munged 100 munge --socket="$munge_socket" --no-input

  # The accounting: a database of the run's own, reached by its socket
  # alone (no port), its root the caller's by the socket's peer.
  mariadb-install-db --no-defaults --user=root --datadir="$slurm_dir/db" \
    --auth-root-authentication-method=socket --skip-test-db >"$nodes_dir/mariadb-install.out" 2>&1 ||
    { cat "$nodes_dir/mariadb-install.out" >&2; echo "slurm: no database could be made" >&2; exit 1; }
  daemon_start mariadbd ctl mariadbd --no-defaults --user=root --datadir="$slurm_dir/db" \
    --socket=/run/mysqld/mysqld.sock --skip-networking --pid-file="$slurm_dir/mariadbd.pid" \
    --log-error="$nodes_dir/mariadbd.log" --innodb-buffer-pool-size=32M
  daemon_wait mariadbd 300 mariadb-admin --no-defaults --socket=/run/mysqld/mysqld.sock ping
  cat >"$slurm_dir/slurmdbd.conf" <<EOF
AuthType=auth/munge
AuthInfo=socket=$munge_socket
DbdHost=ctl
DbdAddr=$(node_address ctl)
SlurmUser=root
StorageType=accounting_storage/mysql
StorageHost=localhost
StorageUser=root
StorageLoc=startoffset_check
PidFile=$slurm_dir/slurmdbd.pid
LogFile=$nodes_dir/slurmdbd.log
EOF
  chmod 600 "$slurm_dir/slurmdbd.conf"

  local node
  {
    cat <<EOF
ClusterName=startoffset-check
SlurmctldHost=ctl($(node_address ctl))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket,cred_expire=10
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
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=$(node_address ctl)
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

  # slurmdbd reads slurmdbd.conf beside slurm.conf.
  daemon_start slurmdbd ctl env SLURM_CONF="$slurm_dir/slurm.conf" slurmdbd -D
  daemon_wait slurmdbd 300 slurm sacctmgr --noheader list cluster
  slurm sacctmgr --immediate add cluster startoffset-check >/dev/null
  slurm sacctmgr --immediate add account check cluster=startoffset-check >/dev/null
  slurm sacctmgr --immediate add user root account=check cluster=startoffset-check >/dev/null

  daemon_start slurmctld ctl env SLURM_CONF="$slurm_dir/slurm.conf" slurmctld -D -i
  daemon_wait slurmctld 150 slurm scontrol ping
  for node in "${nodes[@]}"; do
    slurmd_start "$node"
  done
  echo "slurm: $(slurm sinfo -h -N -o '%N %c CPUs %t' | tr '\n' ',' | sed 's/,$//; s/,/, /g');" \
    "accounting by slurmdbd in mariadb"
}

# slurmd_start NODE: NODE's slurmd, started until the controller has the
# node idle.
slurmd_start() {
  mkdir -p "$slurm_dir/spool/$1"
  daemon_start "slurmd-$1" "$1" env SLURM_CONF="$slurm_dir/slurm.conf" slurmd -D
  daemon_wait "slurmd-$1" 300 slurm_node_idle "$1"
}

slurm_node_idle() { [[ $(slurm sinfo -h -n "$1" -o %t) == idle ]]; }
