#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The batch's syncs on a FUSE file system, whose daemon syncfs never asks:
# over a pass-through that counts the fsync and fsyncdir requests it gets
# and can fail them (tests/batch/counting_fuse.c), every directory's new
# file and its directory reach the daemon's fsync, an unchanged file as
# well, and a failing fsync makes every row it concerns an error (status
# 1, the old file kept), in the batch as in the tool.
# Needs root (or /dev/fuse for the user), libfuse3-dev and fuse3.
#   tests/batch/fuse_sync_check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
tool=$build/startoffset
batch=$build/startoffset-batch
[[ -x $tool && -x $batch ]] || { echo "fuse: no $tool or $batch" >&2; exit 1; }
[[ -e /dev/fuse ]] || { echo "fuse: no /dev/fuse" >&2; exit 1; }

work=$(mktemp -d)
folder=$work/folder mnt=$work/mnt log=$work/log
mkdir "$folder" "$mnt"
daemon=""
cleanup() {
  if mountpoint -q "$mnt"; then fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt"; fi
  [[ -n $daemon ]] && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck disable=SC2046 # pkg-config's flags are separate words
gcc -std=c11 -Wall -Wextra -Werror -O1 -o "$work/counting_fuse" tests/batch/counting_fuse.c \
  $(pkg-config --cflags --libs fuse3)
directories=6
for ((i = 0; i < directories; ++i)); do
  mkdir "$folder/d$i"
  cp examples/fft.txt examples/sr.txt "$folder/d$i/"
done
"$work/counting_fuse" "$folder" "$log" "$mnt" -f 2>"$work/daemon.err" &
daemon=$!
for _ in $(seq 100); do
  mountpoint -q "$mnt" && break
  sleep 0.1
done
mountpoint -q "$mnt" || { echo "fuse: the pass-through did not mount" >&2; exit 1; }
[[ $(stat -f -c %T "$mnt") == fuseblk || $(stat -f -c %T "$mnt") == fuse ]] ||
  echo "fuse: $mnt is $(stat -f -c %T "$mnt")"

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The requests of one kind the daemon got for directory dI since the log
# was emptied: "N M" for fsync and fsyncdir.
requests() {
  local fsyncs dirs
  fsyncs=$(grep -c "^fsync /d$1/" "$log" || true)
  dirs=$(grep -cx "fsyncdir /d$1" "$log" || true)
  echo "$fsyncs $dirs"
}
# Every directory's requests, the same for all or "differ".
requests_of_all() {
  local first i
  first=$(requests 0)
  for ((i = 1; i < directories; ++i)); do
    [[ $(requests "$i") == "$first" ]] || { echo differ; return; }
  done
  echo "$first"
}
# The batch over the mounted directories: its status; its rows in $rows.
rows=""
run_batch() {
  local code=0
  : >"$log"
  rows=$("$batch" -q "$@" "$mnt"/d*) || code=$?
  return $code
}
count_rows() { grep -c "$1" <<<"$rows" || true; }

# 1. New files: each synced with its directory, through the daemon.
code=0
run_batch -o 2 || code=$?
got=$(requests_of_all)
echo "new files: status $code; fsync and fsyncdir requests a directory: $got"
((code == 0)) || fail "the batch ended with status $code"
[[ $got == "1 1" ]] || fail "a new file or its directory did not reach the daemon's fsync ($got)"
new=$(cat "$folder/d0/startoffset.txt")

# 2. The same run again: every file unchanged, and each synced all the same.
code=0
run_batch -o 2 || code=$?
got=$(requests_of_all)
echo "unchanged files: status $code; $(count_rows ',ok,unchanged$') rows unchanged; requests" \
  "a directory: $got"
((code == 0)) || fail "the unchanged run ended with status $code"
(($(count_rows ',ok,unchanged$') == directories)) || fail "not every row is unchanged"
[[ $got == "1 1" ]] || fail "an unchanged file did not reach the daemon's fsync ($got)"

# 3. The daemon's fsync fails: every row an error, every old file kept.
: >"$folder/.fail-fsync"
for offset in 3 2; do
  code=0
  run_batch -o "$offset" || code=$?
  errors=$(count_rows ',error,cannot write startoffset.txt: Input/output error$')
  echo "failing fsync, offset $offset: status $code; $errors error rows"
  ((code == 1 && errors == directories)) || fail "a failed fsync is not an error row (offset $offset)"
  for ((i = 0; i < directories; ++i)); do
    [[ $(cat "$folder/d$i/startoffset.txt") == "$new" ]] || fail "d$i's file is not the old one"
  done
  [[ -z $(find "$folder" -name '.startoffset.txt.*.tmp') ]] || fail "a new file was left behind"
done

# 4. The tool: its fsync reaches the daemon, and its failure is status 1.
code=0
(cd "$mnt/d0" && "$tool" 3 >/dev/null 2>&1) || code=$?
echo "the tool with a failing fsync: status $code"
((code == 1)) || fail "the tool ended with status $code"
rm "$folder/.fail-fsync"
: >"$log"
code=0
(cd "$mnt/d0" && "$tool" 3 >/dev/null) || code=$?
echo "the tool: status $code; requests: $(requests 0)"
((code == 0)) && [[ $(requests 0) == "1 1" ]] || fail "the tool's syncs did not reach the daemon"

((status == 0)) && echo "ok: on FUSE every row's file reaches the daemon's fsync, and its failure is an error row"
exit $status
