#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The cluster recipes of contrib/ before they run anything: --help and -h
# print the usage on standard output with status 0, a bad command line is
# status 2, and a startoffset-batch that cannot be started (not on PATH,
# or STARTOFFSET_BATCH naming nothing to run) is one line on standard error
# that says where it was looked for, status 127, with nothing made or
# written. The recipes are run with a PATH of an empty folder: they need
# nothing but bash's own commands up to the point where they look for it.
# Then GNU parallel's recipe over a host whose PATH lacks it: each shard's
# line names the host.
#
#   tests/contrib/recipe_usage_check.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
declare -A recipes=([array]=$repo/contrib/slurm/startoffset-batch.sbatch
  [merge]=$repo/contrib/slurm/startoffset-merge.sbatch
  [shards]=$repo/contrib/parallel/startoffset-shards.sh)

work=$(mktemp -d /tmp/startoffset-recipe-usage.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/root"

failures=0
# row WHAT STATUS OUT ERR [VARIABLE=VALUE...] -- RECIPE WORD...: the recipe
# run with the words (and the variables) ends with STATUS; its standard
# output begins with OUT and its standard error is ERR exactly, and
# OUTDIR ($work/out) and REPORT ($work/report.csv) are not made.
row() {
  local what=$1 status=$2 out=$3 err=$4 got_status=0 variables=()
  shift 4
  while [[ $1 != -- ]]; do
    variables+=("$1")
    shift
  done
  shift
  env -u STARTOFFSET_BATCH PATH="$work/bin" "${variables[@]}" "$BASH" "$@" \
    >"$work/stdout" 2>"$work/stderr" </dev/null || got_status=$?
  local got_out got_err
  got_out=$(<"$work/stdout")
  got_err=$(<"$work/stderr")
  if ((got_status != status)) || [[ $got_out != "$out"* || $got_err != "$err" ]]; then
    printf '%s: status %s, standard output\n%s\nstandard error\n%s\n' \
      "$what" "$got_status" "$got_out" "$got_err" >&2
    failures=$((failures + 1))
  fi
  if [[ -e $work/out || -e $work/report.csv ]]; then
    echo "$what: made OUTDIR or REPORT" >&2
    failures=$((failures + 1))
    rm -rf "$work/out" "$work/report.csv"
  fi
}

not_on_path='startoffset-batch is not on PATH (or set STARTOFFSET_BATCH to its path)'
names_nothing="STARTOFFSET_BATCH is '$work/bin/startoffset-batch', which is no program that can be run"
mkdir "$work/bin/startoffset-batch"  # a folder of the name: nothing to run
for recipe in array merge shards; do
  script=${recipes[$recipe]}
  name=${script##*/}
  case $recipe in
  array) words=("$work/root" "$work/out") ;;
  merge) words=(700 3 "$work/out" "$work/report.csv") ;;
  shards) words=("$work/root" "$work/out" 3) name=$script ;;
  esac
  row "$name --help" 0 usage: '' -- "$script" --help
  row "$name -h" 0 usage: '' -- "$script" -h "${words[@]}"
  row "$name without its words" 2 '' "$(sed -n 's/^usage_line="\(.*\)"$/\1/p' "$script" |
    sed "s|\$0|$script|; s|\$name|$name|")" -- "$script"
  row "$name, no startoffset-batch on PATH" 127 '' "$name: $not_on_path" -- "$script" "${words[@]}"
  row "$name, STARTOFFSET_BATCH naming a folder" 127 '' "$name: $names_nothing" \
    STARTOFFSET_BATCH="$work/bin/startoffset-batch" -- "$script" "${words[@]}"
done

# A host of GNU parallel's --sshlogin whose PATH lacks startoffset-batch,
# which this one has (a stand-in that ends 0): each shard says so, naming
# the host, and the run ends 127. The ssh runs the command here, in an
# environment of its own, as a remote host's login shell would.
if command -v parallel >/dev/null && ! PATH=/usr/bin:/bin command -v startoffset-batch >/dev/null; then
  mkdir "$work/local"
  printf '#!/bin/sh\nexit 0\n' >"$work/local/startoffset-batch"
  install -m 755 "$repo/tests/cluster/local_ssh.sh" "$work/local/ssh"
  chmod +x "$work/local/startoffset-batch"
  status=0
  env -u STARTOFFSET_BATCH PATH="$work/local:/usr/bin:/bin" bash "${recipes[shards]}" \
    "$work/root" "$work/out" 2 --ssh "$work/local/ssh" --sshlogin 1/elsewhere \
    >/dev/null 2>"$work/stderr" </dev/null || status=$?
  lines=$(grep -c '^startoffset-shards.sh: shard [01]: startoffset-batch is not on PATH on .' \
    "$work/stderr" || true)
  if ((status != 127 || lines != 2)); then
    printf 'shards on a host without startoffset-batch: status %s, standard error\n%s\n' \
      "$status" "$(<"$work/stderr")" >&2
    failures=$((failures + 1))
  fi
else
  echo "skipped: a host without startoffset-batch (no GNU parallel, or startoffset-batch in /usr/bin)"
fi

((failures == 0)) || { echo "recipe usage check: $failures failures" >&2; exit 1; }
echo "recipe usage check: ok"
