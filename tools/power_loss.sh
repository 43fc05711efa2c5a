#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# What a power loss leaves of startoffset.txt, on loop file systems (XFS,
# ext4 with data=writeback,noauto_da_alloc,commit=1, btrfs): the file
# system is shut down without flushing its log, as the disk would stop,
# then unmounted, mounted again and read.
#   1. After runs that ended with status 0 (the tool in one directory, the
#      batch over 50), once the file system has committed its log without
#      being asked to write the files' data: every file holds the new value.
#      The same with the batch's --no-sync is only reported: it may come
#      back old or empty, which shows that the check can tell. Then a
#      --no-sync run followed by a default one, whose rows all say
#      unchanged (the files hold the new value, but in memory only): every
#      file new all the same.
#   2. Shut down while the batch and the tool run: every file holds the old
#      value or the new, never nothing or a part; where the program ended
#      with status 0, the new one.
# Needs root and loop devices; one that cannot be made fails the check.
#   tools/power_loss.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
tool=$build/startoffset
batch=$build/startoffset-batch
[[ -x $tool && -x $batch ]] || { echo "power loss: no $tool or $batch" >&2; exit 1; }
((EUID == 0)) || { echo "power loss: needs root (loop devices, mount)" >&2; exit 1; }
for command in losetup mkfs.xfs mkfs.ext4 mkfs.btrfs xfs_io; do
  command -v "$command" >/dev/null || { echo "power loss: missing $command" >&2; exit 1; }
done

work=$(mktemp -d)
mnt=$work/mnt
mkdir "$mnt"
device=""
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt"
  [[ -n $device ]] && losetup -d "$device"
  rm -rf "$work"
}
trap cleanup EXIT

# The values: what the tool writes in the example's folder for each offset.
value_of() {
  local scratch=$work/value
  mkdir -p "$scratch"
  cp examples/fft.txt examples/sr.txt "$scratch/"
  (cd "$scratch" && "$tool" "$1" >/dev/null)
  cat "$scratch/startoffset.txt"
  rm -rf "$scratch"
}
old=$(value_of 1)
new=$(value_of 2)
[[ $old != "$new" ]] || { echo "power loss: offsets 1 and 2 give one value" >&2; exit 1; }
directories=50

fs_type="" mount_options=""
make_file_system() {
  truncate -s 320M "$work/disk"
  device=$(losetup -f --show "$work/disk") || { echo "power loss: no loop device" >&2; exit 1; }
  case $fs_type in
    xfs) mkfs.xfs -q -f "$device" ;;
    ext4) mkfs.ext4 -q -F "$device" ;;
    btrfs) mkfs.btrfs -q -f "$device" >/dev/null ;;
  esac
}
mount_it() { mount -t "$fs_type" ${mount_options:+-o "$mount_options"} "$device" "$mnt"; }

# Fresh directories, each with the parameter files and the old value, all
# on the disk.
prepare() {
  rm -rf "$mnt/tree" "$mnt/one"
  mkdir "$mnt/tree"
  for ((i = 0; i < directories; ++i)); do
    mkdir "$mnt/tree/d$i"
    cp examples/fft.txt examples/sr.txt "$mnt/tree/d$i/"
    printf '%s' "$old" >"$mnt/tree/d$i/startoffset.txt"
  done
  mkdir "$mnt/one"
  cp examples/fft.txt examples/sr.txt "$mnt/one/"
  printf '%s' "$old" >"$mnt/one/startoffset.txt"
  : >"$mnt/unrelated"
  sync -f "$mnt"
}

# The log committed without the files' data being asked for: an fsync of
# an unrelated file (which commits XFS's and btrfs's log as it stands),
# then a wait past ext4's commit interval.
commit_log() {
  xfs_io -c "pwrite 0 1" -c fsync "$mnt/unrelated" >/dev/null
  sleep 1.5
}

# The power goes: shut down without flushing the log, unmount, mount.
power_loss() {
  xfs_io -x -c shutdown "$mnt"
  umount "$mnt"
  mount_it
}

# What came back: "new N, old N, empty N, other N" over the files named.
census() {
  local file content counts=(0 0 0 0)
  for file in "$@"; do
    content=$(cat "$file" 2>/dev/null || true)
    if [[ $content == "$new" ]]; then
      ((++counts[0]))
    elif [[ $content == "$old" ]]; then
      ((++counts[1]))
    elif [[ -z $content ]]; then
      ((++counts[2]))
    else
      ((++counts[3]))
    fi
  done
  echo "new ${counts[0]}, old ${counts[1]}, empty ${counts[2]}, other ${counts[3]}"
}
tree_files() { printf '%s\n' "$mnt"/tree/d*/startoffset.txt; }

status=0
fail() {
  echo "FAIL $fs_type: $*"
  status=1
}

check_file_system() {
  make_file_system
  mount_it

  # 1. After the runs ended.
  prepare
  (cd "$mnt/one" && "$tool" 2 >/dev/null)
  "$batch" -q -o 2 "$mnt"/tree/d* >/dev/null
  commit_log
  power_loss
  local tool_result batch_result
  tool_result=$(census "$mnt/one/startoffset.txt")
  mapfile -t files < <(tree_files)
  batch_result=$(census "${files[@]}")
  echo "$fs_type, after the runs: the tool: $tool_result; the batch: $batch_result"
  [[ $tool_result == "new 1, old 0, empty 0, other 0" ]] || fail "the tool's file is not new"
  [[ $batch_result == "new $directories, old 0, empty 0, other 0" ]] ||
    fail "the batch's files are not all new"

  prepare
  "$batch" -q --no-sync -o 2 "$mnt"/tree/d* >/dev/null
  commit_log
  power_loss
  mapfile -t files < <(tree_files)
  echo "$fs_type, after the batch with --no-sync: $(census "${files[@]}") (not checked)"

  prepare
  "$batch" -q --no-sync -o 2 "$mnt"/tree/d* >/dev/null
  local unchanged
  unchanged=$("$batch" -q -o 2 "$mnt"/tree/d* | grep -c ',ok,unchanged$' || true)
  commit_log
  power_loss
  mapfile -t files < <(tree_files)
  batch_result=$(census "${files[@]}")
  echo "$fs_type, after --no-sync, then a default run ($unchanged rows unchanged): $batch_result"
  ((unchanged == directories)) || fail "the default run did not find every file unchanged"
  [[ $batch_result == "new $directories, old 0, empty 0, other 0" ]] ||
    fail "a file left unchanged is not new after the power loss"

  # 2. The power goes while the batch and the tool run.
  local delay code tool_code result
  for delay in 0.001 0.005 0.02 0.05; do
    prepare
    "$batch" -q -j 4 -o 2 "$mnt"/tree/d* >/dev/null 2>&1 &
    local runner=$!
    (cd "$mnt/one" && exec "$tool" 2 >/dev/null 2>&1) &
    local tool_runner=$!
    sleep "$delay"
    xfs_io -x -c shutdown "$mnt"
    code=0 tool_code=0
    wait "$runner" || code=$?
    wait "$tool_runner" || tool_code=$?
    umount "$mnt"
    mount_it
    mapfile -t files < <(tree_files)
    result=$(census "${files[@]}")
    tool_result=$(census "$mnt/one/startoffset.txt")
    echo "$fs_type, power lost after $delay s: the batch (status $code): $result;" \
      "the tool (status $tool_code): $tool_result"
    [[ $result == *"empty 0, other 0" && $tool_result == *"empty 0, other 0" ]] ||
      fail "a file is empty or torn"
    if ((code == 0)) && [[ $result != "new $directories,"* ]]; then
      fail "the batch ended with status 0, but not every file is new"
    fi
    if ((tool_code == 0)) && [[ $tool_result != "new 1,"* ]]; then
      fail "the tool ended with status 0, but its file is not new"
    fi
  done

  umount "$mnt"
  losetup -d "$device"
  device=""
  rm -f "$work/disk"
}

fs_type=xfs mount_options=""
check_file_system
fs_type=ext4 mount_options="data=writeback,noauto_da_alloc,commit=1"
check_file_system
fs_type=btrfs mount_options="commit=1"
check_file_system

((status == 0)) && echo "ok: after a power loss every file is whole, and new where a run said so"
exit $status
