# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The benchmarks' tree of directories, sourced by the batch's benchmarks.
# make_tree DIR N: N directories DIR/A/B/C (at most 100 to a parent, so
# that the widest directory is the same for every N), each with the
# example's files and values that differ from one directory to the next.
make_tree() {
  local tree=$1 n=$2 i
  for ((i = 0; i < n; i += 100)); do echo "$tree/$((i / 10000))/$((i / 100 % 100))"; done |
    xargs mkdir -p
  for ((i = 0; i < n; i++)); do
    echo "$tree/$((i / 10000))/$((i / 100 % 100))/$((i % 100))"
  done >"$tree.list"
  xargs mkdir <"$tree.list"
  i=0
  while IFS= read -r directory; do
    printf '7\r\n%d\r\n' $((100000 + i * 7)) >"$directory/fft.txt"
    printf '%d\r\n%d\r\n100\r\n' $((8000 + i % 89000)) $((1024 + i % 4096)) >"$directory/sr.txt"
    i=$((i + 1))
  done <"$tree.list"
}
