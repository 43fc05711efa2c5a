#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Measures the tool beside its references in one run:
#   instructions per run (callgrind) against /bin/true,
#   wall time against bench/io_floor.c (the tool's I/O and nothing else),
#   peak resident memory against /bin/true,
#   a 1 GiB "fft.txt" against the small example,
#   reading 256 MiB of blanks before the items.
# usage: bench/run.sh [BUILD_DIR] [PAIRS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
pairs=${2:-200}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARTOFFSET_BENCH=ON \
  -DSTARTOFFSET_TESTS=OFF >/dev/null
cmake --build "$build" --target startoffset pair_timer >/dev/null
tool=$build/startoffset
timer=$build/bench/pair_timer

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/example" "$work/big" "$work/blanks"
cp "$root/examples/fft.txt" "$root/examples/sr.txt" "$work/example/"
gcc -O2 -static "$root/bench/io_floor.c" -o "$work/io_floor"

echo "== instructions per run (valgrind --tool=callgrind)"
count() {
  (cd "$work/example" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
}
tool_instructions=$(count "$tool" 2.5)
true_instructions=$(count /bin/true)
echo "startoffset 2.5: $tool_instructions"
echo "/bin/true:       $true_instructions"

echo "== wall time: startoffset (A) against the I/O floor (B), $pairs alternating pairs"
"$timer" "$pairs" "$work/example" "$tool" 2.5 -- "$work/io_floor"

echo "== peak memory: startoffset (A) against /bin/true (B)"
"$timer" 20 "$work/example" "$tool" 2.5 -- /bin/true | grep RSS

echo "== a 1 GiB fft.txt (A) against the example (B)"
cp "$work/example/sr.txt" "$work/big/"
cp "$work/example/fft.txt" "$work/big/"
truncate -s 1G "$work/big/fft.txt"
"$timer" "$pairs" "$work/example" "@$work/big" "$tool" 2.5 -- "@$work/example" "$tool" 2.5 |
  grep -E 'median|pairs'

echo "== 256 MiB of blanks before the items of fft.txt"
cp "$work/example/sr.txt" "$work/blanks/"
head -c 268435456 /dev/zero | tr '\0' ' ' >"$work/blanks/fft.txt"
cat "$work/example/fft.txt" >>"$work/blanks/fft.txt"
"$timer" 5 "$work/blanks" "$tool" 2.5 -- /bin/true | sed -n 's/median A \(.*\) us/\1/p' |
  awk '{ printf "median %.1f ms, %.2f GB/s\n", $1 / 1000, 268435456 / ($1 * 1000) }'

if command -v hyperfine >/dev/null; then
  echo "== hyperfine: startoffset beside /bin/true"
  (cd "$work/example" && hyperfine -N --warmup 50 --runs 500 --style basic "$tool 2.5" /bin/true 2>&1 |
    grep -E 'Time|faster|±' || true)
fi
