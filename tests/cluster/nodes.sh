# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash
# The hosts of a simulated cluster on this machine, for one check, sourced:
#
#   source tests/cluster/nodes.sh
#   nodes_start DIR                  # ctl and node1 ... node4, joined by a bridge
#   on_node NODE COMMAND...          # COMMAND in NODE's namespaces
#   daemon_start NAME NODE COMMAND...  # a daemon in NODE, its output in DIR/NAME.out
#   daemon_wait NAME TENTHS COMMAND... # until COMMAND succeeds, else NAME's log and exit 1
#   node_down NODE / node_up NODE    # NODE lost (a hard shutdown) and back
#   nodes_stop                       # every daemon by its pid, then the namespaces
#
# Each host is a network namespace and a UTS namespace of its own (host
# name ctl, node1, ...), made here under names that start with "socl-" and
# this shell's pid. The bridge lives in ctl, the controller's host; each
# node's eth0 is one end of a pair whose other end is on the bridge. The
# addresses are 198.18.28.K for nodeK and .254 for ctl, inside these
# namespaces alone: they have no route out, and the machine's own network
# has no way in. Each node also has a mount namespace of its own, made from
# the caller's (which must not share its mounts with the machine's: the
# check runs in one of its own), with a /tmp of its own in memory, as a
# node's local disk; ctl uses the caller's. What else a node mounts (the
# controller's export, over sshfs) is the caller's to add with on_node.

nodes=(node1 node2 node3 node4)
nodes_dir=
nodes_id=socl-$$
# NAME -> pid and node of each daemon started and not yet stopped, and
# the order they were started in.
declare -A daemon_pids=() daemon_nodes=()
daemon_order=()

node_address() {
  if [[ $1 == ctl ]]; then echo 198.18.28.254; else echo "198.18.28.${1#node}"; fi
}
node_netns() { echo "$nodes_id-$1"; }

# The nsenter options that enter NODE's namespaces.
node_namespaces() {
  echo "--net=/run/netns/$nodes_id-$1"
  echo "--uts=$nodes_dir/uts-$1"
  [[ $1 == ctl ]] || echo "--mount=$nodes_dir/mnt-$1"
}

on_node() {
  local node=$1 entered
  shift
  mapfile -t entered < <(node_namespaces "$node")
  nsenter "${entered[@]}" -- "$@"
}

nodes_start() {
  nodes_dir=$1
  mkdir -p "$nodes_dir"
  local node
  for node in ctl "${nodes[@]}"; do
    ip netns add "$nodes_id-$node"
    ip -n "$nodes_id-$node" link set lo up
    : >"$nodes_dir/uts-$node"
    unshare --uts="$nodes_dir/uts-$node" hostname "$node"
    [[ $node == ctl ]] && continue
    : >"$nodes_dir/mnt-$node"
    unshare --mount="$nodes_dir/mnt-$node" --propagation private \
      mount -t tmpfs -o size=256m,mode=1777 "$node-tmp" /tmp
  done
  ip -n "$nodes_id-ctl" link add br0 type bridge
  ip -n "$nodes_id-ctl" addr add "$(node_address ctl)/24" dev br0
  ip -n "$nodes_id-ctl" link set br0 up
  for node in "${nodes[@]}"; do
    ip -n "$nodes_id-$node" link add eth0 type veth peer name "v$node" netns "$nodes_id-ctl"
    ip -n "$nodes_id-ctl" link set "v$node" master br0 up
    ip -n "$nodes_id-$node" addr add "$(node_address "$node")/24" dev eth0
    ip -n "$nodes_id-$node" link set eth0 up
  done
  echo "nodes: ${nodes[*]} up on a bridge in ctl ($(node_address ctl)), each in namespaces of its own"
}

# wait_until TENTHS COMMAND...: runs COMMAND every tenth of a second until
# it succeeds; status 1 when TENTHS tries have failed.
wait_until() {
  local tenths=$1 try
  shift
  for ((try = 0; try < tenths; ++try)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# daemon_log NAME: the daemon's own log (DIR/NAME.log, where it keeps one)
# and its output, to standard error.
daemon_log() {
  local file
  for file in "$nodes_dir/$1.log" "$nodes_dir/$1.out"; do
    [[ -e $file ]] || continue
    echo "--- $file:" >&2
    tail -n 40 "$file" >&2
  done
}

# daemon_start NAME NODE COMMAND...: COMMAND in NODE's namespaces, in the
# background, standard input empty, its output in DIR/NAME.out. Started as
# a plain command, so that $! is the daemon itself (nsenter enters and
# runs COMMAND in its own place).
daemon_start() {
  local name=$1 node=$2 entered
  shift 2
  mapfile -t entered < <(node_namespaces "$node")
  nsenter "${entered[@]}" -- "$@" </dev/null >"$nodes_dir/$name.out" 2>&1 &
  daemon_pids[$name]=$!
  daemon_nodes[$name]=$node
  daemon_order+=("$name")
  # Reaped by the shell without a word when it ends, killed or not.
  disown "$!"
}

# daemon_wait NAME TENTHS COMMAND...: waits until COMMAND succeeds; when the
# daemon NAME has ended or TENTHS tries have failed, says so with its log
# and exits with status 1.
daemon_wait() {
  local name=$1 tenths=$2 try pid=${daemon_pids[$1]}
  shift 2
  for ((try = 0; try < tenths; ++try)); do
    "$@" >/dev/null 2>&1 && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "nodes: $name ended at its start" >&2
      unset "daemon_pids[$name]"
      daemon_log "$name"
      exit 1
    fi
    sleep 0.1
  done
  echo "nodes: $name did not start in $((tenths / 10)) s" >&2
  daemon_log "$name"
  exit 1
}

# Whether the process PID is in NODE's network namespace: one of this
# cluster's, not another that took the pid of one that ended.
in_node() {
  [[ $(stat -L -c %i "/proc/$1/ns/net" 2>/dev/null) == \
    "$(stat -L -c %i "/run/netns/$nodes_id-$2" 2>/dev/null)" ]]
}

# daemon_stop NAME: SIGTERM, then SIGKILL after 10 s, until it has ended.
daemon_stop() {
  local pid=${daemon_pids[$1]:-}
  [[ -n $pid ]] || return 0
  unset "daemon_pids[$1]"
  in_node "$pid" "${daemon_nodes[$1]}" || return 0
  kill "$pid" 2>/dev/null || return 0
  wait_until 100 eval "! kill -0 $pid" && return 0
  kill -KILL "$pid" 2>/dev/null
  wait_until 50 eval "! kill -0 $pid"
  return 0
}

# The pids of the processes in NODE's network namespace.
node_processes() {
  [[ -e /run/netns/$nodes_id-$1 ]] || return 0
  ip netns pids "$nodes_id-$1" 2>/dev/null || true
}

# Whether the process PID runs the program named NAME.
runs() { [[ $(readlink "/proc/$1/exe" 2>/dev/null) == */"$2" ]]; }

# node_down NODE: NODE goes away as in a hard shutdown. Its link is cut
# first, so that nothing of it reaches another host on the way down. Each
# startoffset-batch in it is sent SIGTERM (and SIGCONT, should it be
# stopped), as a shutdown sends every process, and waited for; then every
# other process in it is killed outright, so that no daemon reports
# anything (the batch goes first: a job step's parent may have it killed
# when the step dies).
node_down() {
  local node=$1 pid name batches=() try
  ip -n "$nodes_id-$node" link set eth0 down
  for pid in $(node_processes "$node"); do
    runs "$pid" startoffset-batch && batches+=("$pid")
  done
  for pid in "${batches[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
  done
  for pid in "${batches[@]}"; do
    wait_until 100 eval "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null || true
  done
  for ((try = 0; try < 50; ++try)); do
    pid=$(node_processes "$node")
    [[ -n $pid ]] || break
    # shellcheck disable=SC2086 # one pid a word
    kill -KILL $pid 2>/dev/null || true
    sleep 0.1
  done
  for name in "${!daemon_pids[@]}"; do
    [[ $name == *"-$node" ]] && unset "daemon_pids[$name]"
  done
  return 0
}

node_up() { ip -n "$nodes_id-$1" link set eth0 up; }

# node_cut_from_controller NODE / node_rejoin_controller NODE: what NODE
# sends to ctl's own address (Slurm's daemons) is dropped, and let through
# again. Its link stays up, and with it ctl's other addresses.
node_cut_from_controller() { ip -n "$nodes_id-$1" route add blackhole "$(node_address ctl)/32"; }
node_rejoin_controller() { ip -n "$nodes_id-$1" route del blackhole "$(node_address ctl)/32"; }

# Stops every daemon, last started first, then ends any process still in
# the namespaces (what the daemons started: job steps, ssh sessions) and
# removes the namespaces. Says what had to be ended.
nodes_stop() {
  [[ -n $nodes_dir ]] || return 0
  local i node left file
  for ((i = ${#daemon_order[@]} - 1; i >= 0; --i)); do
    daemon_stop "${daemon_order[i]}"
  done
  daemon_order=()
  for node in "${nodes[@]}" ctl; do
    left=$(node_processes "$node")
    if [[ -n $left ]]; then
      echo "nodes: ending processes left in $node: $(tr '\n' ' ' <<<"$left")" >&2
      # shellcheck disable=SC2086 # one pid a word
      kill -KILL $left 2>/dev/null || true
    fi
  done
  for node in "${nodes[@]}" ctl; do
    [[ -e /run/netns/$nodes_id-$node ]] && ip netns del "$nodes_id-$node"
    for file in "$nodes_dir/uts-$node" "$nodes_dir/mnt-$node"; do
      [[ -e $file ]] || continue
      umount "$file" 2>/dev/null || true
      rm -f "$file"
    done
  done
  nodes_dir=
  return 0
}
