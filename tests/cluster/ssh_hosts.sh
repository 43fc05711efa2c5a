# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash disable=SC2154 # nodes and nodes_dir are those of nodes.sh
# An sshd in each node of nodes.sh, for one check, sourced after it:
#
#   source tests/cluster/ssh_hosts.sh
#   ssh_start DIR        # a key pair and a host key made for the run, the sshds
#   on_node ctl ssh -F "$ssh_config" node1 COMMAND
#   sshd_start NODE      # NODE's sshd (again), until a login works
#
# nodes_stop stops the sshds. Each sshd listens on its node's address alone
# and takes root's logins with the key made here, nothing else; the
# client's configuration
# (DIR/config) names the four hosts with their addresses and knows their
# host key, so no question is asked and no file of the machine's is read
# or written.

ssh_dir=
ssh_config=

# The lines of a client's host entry that every host of a check shares:
# root's login with IDENTITY alone, the host key known from KNOWN_HOSTS
# and no other, nothing asked, and a host that goes away noticed in 3 s.
ssh_client_options() {
  cat <<EOF
  User root
  IdentityFile $1
  IdentitiesOnly yes
  UserKnownHostsFile $2
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 2
  ServerAliveInterval 1
  ServerAliveCountMax 3
EOF
}

ssh_start() {
  ssh_dir=$1
  local node
  mkdir -p "$ssh_dir"
  chmod 700 "$ssh_dir"
  ssh-keygen -q -t ed25519 -N '' -C startoffset-check -f "$ssh_dir/id"
  ssh-keygen -q -t ed25519 -N '' -C startoffset-check-host -f "$ssh_dir/host_key"
  cp "$ssh_dir/id.pub" "$ssh_dir/authorized_keys"
  ssh_config=$ssh_dir/config
  : >"$ssh_config"
  : >"$ssh_dir/known_hosts"
  for node in "${nodes[@]}"; do
    printf 'Host %s\n  HostName %s\n' "$node" "$(node_address "$node")" >>"$ssh_config"
    echo "$node,$(node_address "$node") $(cut -d' ' -f1,2 "$ssh_dir/host_key.pub")" \
      >>"$ssh_dir/known_hosts"
  done
  {
    echo 'Host *'
    ssh_client_options "$ssh_dir/id" "$ssh_dir/known_hosts"
  } >>"$ssh_config"
  # sshd's folder for its unprivileged child, in the check's own /run.
  [[ -d /run/sshd ]] || mkdir -m 755 /run/sshd
  for node in "${nodes[@]}"; do
    cat >"$ssh_dir/sshd-$node.conf" <<EOF
ListenAddress $(node_address "$node"):22
HostKey $ssh_dir/host_key
PidFile $ssh_dir/sshd-$node.pid
AuthorizedKeysFile $ssh_dir/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
LogLevel VERBOSE
EOF
  done
  for node in "${nodes[@]}"; do
    sshd_start "$node"
  done
  echo "ssh: an sshd on each of ${nodes[*]}, logins with a key made for the run"
}

sshd_start() {
  daemon_start "sshd-$1" "$1" /usr/sbin/sshd -D -e -f "$ssh_dir/sshd-$1.conf"
  daemon_wait "sshd-$1" 100 on_node ctl ssh -F "$ssh_config" "$1" true
}
