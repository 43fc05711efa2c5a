# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash disable=SC2154 # nodes and nodes_dir are those of nodes.sh
# A network file system over the hosts of nodes.sh, for one check, sourced
# after it:
#
#   source tests/cluster/file_server.sh
#   file_server_start DIR EXPORT   # ctl serves EXPORT over SFTP; each node
#                                  # mounts it with sshfs at the same path
#   file_server_mount NODE         # NODE's mount again (after node_down)
#   file_service_process PID       # whether PID is the file service's
#
# The server is an sshd on ctl's second address (the file server's,
# $file_server_address), that takes root's logins with a key made here and
# gives them SFTP alone. On a node, EXPORT is first covered by an empty
# read-only folder, and the sshfs mount goes over that: a node whose mount
# has gone (its link cut, sshfs ended) finds nothing there and cannot
# write, rather than reaching the server's own folder through the
# machine's. The mount trusts no cache: sshfs's own cache of names and
# attributes is off and the kernel's times are 0, so that a part, a marker
# or a temporary written by another host is seen at once, as is one
# removed. sshfs's ssh gives a connection up after 3 s without an answer
# and does not reconnect: a node whose link is cut loses its mount, and
# what its programs were writing fails, as on a real client whose server
# went away. Locks (flock) are sshfs's kernel's own: a node sees the locks
# taken through its own mount, never another node's.

file_server_address=198.18.28.253
file_server_export=
file_server_config=
# The options of each node's mount.
file_server_options=dir_cache=no,entry_timeout=0,attr_timeout=0,negative_timeout=0

file_server_start() {
  local dir=$1 node
  file_server_export=$2
  mkdir -p "$dir" "$file_server_export"
  chmod 700 "$dir"
  ssh-keygen -q -t ed25519 -N '' -C startoffset-check-files -f "$dir/id"
  ssh-keygen -q -t ed25519 -N '' -C startoffset-check-file-server -f "$dir/host_key"
  cp "$dir/id.pub" "$dir/authorized_keys"
  echo "fileserver,$file_server_address $(cut -d' ' -f1,2 "$dir/host_key.pub")" >"$dir/known_hosts"
  file_server_config=$dir/config
  {
    echo 'Host fileserver'
    echo "  HostName $file_server_address"
    ssh_client_options "$dir/id" "$dir/known_hosts"
  } >"$file_server_config"
  cat >"$dir/sshd.conf" <<EOF
ListenAddress $file_server_address:22
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
ForceCommand internal-sftp
AllowTcpForwarding no
X11Forwarding no
LogLevel VERBOSE
EOF
  ip -n "$(node_netns ctl)" addr add "$file_server_address/24" dev br0
  # sshd's folder for its unprivileged child, in the check's own /run.
  [[ -d /run/sshd ]] || mkdir -m 755 /run/sshd
  daemon_start file-server ctl /usr/sbin/sshd -D -e -f "$dir/sshd.conf"
  for node in "${nodes[@]}"; do
    # The empty folder under the mount, made once.
    on_node "$node" mount -t tmpfs -o ro,size=4k,mode=0755 "$node-no-share" "$file_server_export"
    file_server_mount "$node"
  done
  echo "files: $file_server_export served by ctl ($file_server_address) over SFTP," \
    "mounted with sshfs at the same path on ${nodes[*]}"
}

# The type of the file system at the export in NODE.
share_type() { on_node "$1" findmnt -n -o FSTYPE --mountpoint "$file_server_export" | tail -n 1; }

file_server_mount() {
  local node=$1
  # A mount left by an sshfs that ended (its node lost): gone at once.
  if [[ $(share_type "$node") == fuse.sshfs ]]; then
    on_node "$node" umount -l "$file_server_export"
  fi
  daemon_start "sshfs-$node" "$node" sshfs -f -F "$file_server_config" \
    -o "$file_server_options" "fileserver:$file_server_export" "$file_server_export"
  daemon_wait "sshfs-$node" 100 eval "[[ \$(share_type $node) == fuse.sshfs ]]"
}

# Whether the process PID serves the files: a node's sshfs or its ssh,
# ctl's sshd or one of its sessions.
file_service_process() {
  case $(readlink "/proc/$1/exe" 2>/dev/null) in
    */sshfs | */ssh | */sshd) return 0 ;;
    *) return 1 ;;
  esac
}
