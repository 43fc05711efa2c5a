#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Many runs at once over one "startoffset.txt": 200 runs started together in
# one directory, offsets 0 to 199, for 20 rounds. After each round the file
# must hold exactly the value of one of the runs (a whole value, never an
# empty or mixed one), a reader looking at the file all the while must
# only ever find a whole value (the old one or one of the runs'), every run
# must have printed its own line, and no new file may be left beside it.
# usage: tests/run/replace_check.sh BUILD_DIR [RUNS] [ROUNDS]
set -euo pipefail
build=$(cd "${1:?usage: replace_check.sh BUILD_DIR [RUNS] [ROUNDS]}" && pwd)
runs=${2:-200}
rounds=${3:-20}
tool=$build/startoffset

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Parameters whose start offset is 0, so that the runs write values of
# different lengths ("0" to "199"), where a short value written over a
# longer one would show.
printf '0\r\n1000\r\n' >"$work/fft.txt"
printf '1\r\n1\r\n2384\r\n' >"$work/sr.txt"

# The values the runs write, as the tool writes them.
declare -A written=()
for ((offset = 0; offset < runs; offset++)); do
  written[$(cd "$work" && "$tool" "$offset" >/dev/null && cat startoffset.txt)]=1
done

old_value='an older and longer value'
# Reads the file until told to stop; writes down every value that is not
# whole. The file may be missing only until the first run has written it.
watch() {
  local value
  while [[ ! -e $work/stop ]]; do
    [[ -e $work/startoffset.txt ]] || continue
    IFS= read -r value <"$work/startoffset.txt" || true
    [[ -n $value && (-n ${written[$value]+x} || $value == "$old_value") ]] || printf '%q\n' "$value" >>"$work/seen"
  done
}

failures=0
for ((round = 1; round <= rounds; round++)); do
  rm -f "$work/startoffset.txt"
  # Every other round starts over an old value, every other from none.
  ((round % 2 == 0)) && printf '%s' "$old_value" >"$work/startoffset.txt"
  rm -f "$work/stop" "$work/seen"
  watch &
  watcher=$!
  # Each run waits for a line from a FIFO, and the lines are given once all
  # have started, so that the runs go at once. The FIFO is held open here
  # until all have ended, so that none can miss its line.
  mkfifo "$work/go"
  exec 3<>"$work/go"
  pids=()
  for ((offset = 0; offset < runs; offset++)); do
    (exec 4<>"$work/go" && read -r -u 4 && cd "$work" &&
      exec "$tool" "$offset" >"$work/out.$offset" 2>&1 4<&-) &
    pids+=($!)
  done
  sleep 0.2  # until the runs wait at the FIFO
  printf '%*s' "$runs" '' | tr ' ' '\n' >&3
  for pid in "${pids[@]}"; do
    wait "$pid" || { echo "round $round: a run failed" >&2; failures=$((failures + 1)); }
  done
  exec 3>&-
  touch "$work/stop"
  wait "$watcher"
  if [[ -e $work/seen ]]; then
    echo "round $round: a reader found $(sort -u "$work/seen" | head -3 | tr '\n' ' ')" >&2
    failures=$((failures + 1))
  fi
  value=$(cat "$work/startoffset.txt")
  if [[ -z $value || -z ${written[$value]+x} ]]; then
    echo "round $round: startoffset.txt holds '$value', which no run wrote" >&2
    failures=$((failures + 1))
  fi
  left=$(find "$work" -maxdepth 1 -name '.*.tmp' | wc -l)
  if ((left != 0)); then
    echo "round $round: $left new files left behind" >&2
    failures=$((failures + 1))
  fi
  bad_lines=$(grep -L $'\r$' "$work"/out.* | wc -l)
  if ((bad_lines != 0)); then
    echo "round $round: $bad_lines runs printed no whole line" >&2
    failures=$((failures + 1))
  fi
  rm -f "$work"/out.* "$work/go"
done

((failures == 0)) || { echo "replace check: $failures failures" >&2; exit 1; }
echo "replace check: $rounds rounds of $runs runs at once; each left a whole value, nothing beside it"
