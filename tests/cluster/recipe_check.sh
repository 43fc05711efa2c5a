#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs the recipes in contrib/ with BUILD_DIR's startoffset-batch over names
# and options that a shell or GNU parallel could take for code: ROOT and
# OUTDIR holding every replacement string of parallel ({}, {#}, {%}, a Perl
# expression {= ... =} that would leave a file if it ran), blanks, a quote
# and a line end; the batch options "--offset {}" and "-qf jsonl". The GNU
# parallel script runs locally, and once through --sshlogin with an ssh that
# starts the shards here in an environment of their own (what parallel
# passes on with --env alone); the Slurm scripts are run directly, the
# array's once a task, with the variables Slurm sets for a task of a job
# array, then the merge's (no Slurm daemon is needed, and no accounting is
# there to ask). Each run's parts and markers must hold the rows of one dry
# run over the tree, every N-th in order, under the names the batch gives
# them, and the merged report every row. Then: batch options that would
# change the split are refused (status 2, nothing written); an OUTDIR that
# is a link, another user's or writable by others is refused (status 1,
# nothing written there); an OUTDIR holding the parts of an earlier run
# with more shards fails the merge, naming those shards; an empty ROOT or
# OUTDIR is a usage error.
#
#   tests/cluster/recipe_check.sh BUILD_DIR
set -euo pipefail

# shellcheck source=tests/cluster/batch_under_test.sh
source "$(dirname "$0")/batch_under_test.sh"
shards_script=$repo/contrib/parallel/startoffset-shards.sh
sbatch_script=$repo/contrib/slurm/startoffset-batch.sbatch
merge_script=$repo/contrib/slurm/startoffset-merge.sbatch
shards=3

work=$(mktemp -d /tmp/startoffset-recipes.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Every recipe runs from here: a Perl expression that ran would leave its
# file here or in the tree.
mkdir "$work/cwd"
cd "$work/cwd"

fail() {
  echo "recipe check: $*" >&2
  exit 1
}

hostile=$'{} {#} {%} {= $_ = "x"; qx(touch ran-perl) =} it\'s\na line'

# make_tree ROOT: 7 directories with the example's parameter files, under
# names as hostile as the root's; the 5th has no sr.txt (a warning row).
make_tree() {
  local root=$1 name i=0
  for name in a "b {}" "c {#}" $'d\nline' "e {= qx(touch ran-perl) =}" "f 'quoted'" "g/{%}"; do
    mkdir -p -- "$root/$name"
    cp "$repo/examples/fft.txt" "$root/$name/"
    ((i++ == 4)) || cp "$repo/examples/sr.txt" "$root/$name/"
  done
}

# run_sbatch ROOT OUTDIR [-- BATCH OPTIONS]: every task of an array of
# $shards (job 700), one after the other, as Slurm starts them, then the
# merge job, its report into $report; the highest status.
run_sbatch() {
  local task status worst=0
  for ((task = 0; task < shards; ++task)); do
    status=0
    SLURM_JOB_ID=$((700 + task)) SLURM_ARRAY_JOB_ID=700 SLURM_ARRAY_TASK_ID=$task \
      SLURM_ARRAY_TASK_COUNT=$shards SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=$((shards - 1)) \
      SLURM_ARRAY_TASK_STEP=1 SLURM_CPUS_PER_TASK=2 bash "$sbatch_script" "$@" || status=$?
    ((status > worst)) && worst=$status
  done
  status=0
  SLURM_JOB_ID=710 bash "$merge_script" 700 "$shards" "$2" "$report" || status=$?
  ((status > worst)) && worst=$status
  return "$worst"
}

# An ssh for parallel's --sshlogin that runs the command here (local_ssh.sh).
install -m 755 "$here/local_ssh.sh" "$work/ssh"

# check NAME RUNNER FORMAT [BATCH OPTIONS]: RUNNER (parallel or sbatch) over
# a fresh tree under the hostile name, its parts against a dry run with the
# same batch options, named as the batch names them, a marker beside each,
# and the merged report (parallel's standard output, the merge job's
# REPORT) against the dry run; parallel is given the options in the array
# parallel_options.
parallel_options=()
check() {
  local name=$1 runner=$2 format=$3 root outdir extension status=0
  shift 3
  root="$work/$name $hostile/root"
  outdir="$work/$name $hostile/out"
  make_tree "$root"
  extension=csv
  [[ $format == jsonl ]] && extension=jsonl
  report=$work/$name-report.$extension
  "$STARTOFFSET_BATCH" --dry-run --recursive --format "$format" "$@" -- "$root" \
    >"$work/$name-reference.$extension" 2>/dev/null
  if [[ $runner == parallel ]]; then
    "$shards_script" "$root" "$outdir" "$shards" "${parallel_options[@]}" -- "$@" \
      >"$report" 2>"$work/$name.err" || status=$?
  else
    run_sbatch "$root" "$outdir" -- "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    [[ ! -s $work/$name.out ]] || fail "$name: rows on standard output: $(head -c 200 "$work/$name.out")"
  fi
  ((status == 0)) || { cat "$work/$name.err" >&2; fail "$name: status $status"; }
  grep -q "^startoffset-batch: merged $shards parts" "$work/$name.err" ||
    { cat "$work/$name.err" >&2; fail "$name: the merge gave no summary"; }
  python3 "$here/check_parts.py" "$work/$name-reference.$extension" "$outdir" "$shards" "$root" \
    "$report" | sed "s/^/$name: /"
  [[ $(cd "$outdir" && printf '%s\n' part-* | sort | tr '\n' ' ') == \
    "$(for ((k = 0; k < shards; ++k)); do printf 'part-%d.%s\npart-%d.done\n' "$k" "$extension" "$k"; done |
      sort | tr '\n' ' ')" ]] ||
    fail "$name: OUTDIR holds $(find "$outdir" -mindepth 1 -printf '%f ') not part-K.$extension and part-K.done alone"
  [[ -z $(find "$work" -name ran-perl) ]] || fail "$name: a Perl expression in a name was run"
}

echo "== names and options holding parallel's replacement strings, blanks, quotes, line ends"
check parallel-offset parallel csv --offset '{}'
check parallel-jsonl parallel jsonl -qf jsonl
parallel_options=(--ssh "$work/ssh" --sshlogin 2/elsewhere)
check parallel-ssh parallel csv --offset '{}'
parallel_options=()
check sbatch-offset sbatch csv --offset '{}'
# shellcheck disable=SC2016 # a Perl expression for parallel, not for the shell
check sbatch-jsonl sbatch jsonl -qf jsonl --offset '{= $_ = 7 =}'
echo "ok: each part holds its shard's rows of the dry run, named as the batch names it; nothing ran"

# run_recipe RUNNER ROOT OUTDIR [-- BATCH OPTIONS]: the recipe, its
# standard error in $work/run.err, its status in $status.
run_recipe() {
  local runner=$1
  shift
  status=0
  report=$work/run-report
  rm -f "$report"
  if [[ $runner == parallel ]]; then
    "$shards_script" "$1" "$2" "$shards" "${@:3}" >"$report" 2>"$work/run.err" || status=$?
  else
    run_sbatch "$@" >/dev/null 2>"$work/run.err" || status=$?
  fi
}

echo "== batch options that would change the split or the parts"
make_tree "$work/tree"
# Each row: the batch options, and what the refusal names. The options that
# take a value step over it, also a value that looks like a directory.
refused_rows=(
  "--shard 0/1|--shard" "--shard=0/1|--shard" "--from list|--from" "--run-id other|--run-id"
  "--output report.csv|--output" "--output-stem here/part|--output-stem" "--merge out|--merge"
  "--shards 1|--shards" "--|'--'" "--jobs 2 other|the directory 'other'"
  "-qo 1 other|the directory 'other'" "-q -- other|'--'"
)
for row in "${refused_rows[@]}"; do
  read -ra options <<<"${row%|*}"
  for runner in parallel sbatch; do
    run_recipe "$runner" "$work/tree" "$work/refused-out" -- "${options[@]}"
    if ((status != 2)) || ! grep -qF -- "the batch options may not hold ${row#*|}" "$work/run.err"; then
      cat "$work/run.err" >&2
      fail "$runner -- ${row%|*}: status $status, not a refusal naming ${row#*|}"
    fi
  done
done
[[ ! -e $work/refused-out && -z $(find "$work/tree" -name startoffset.txt) ]] ||
  fail "a recipe given refused batch options wrote something"
# Options with values that are not directories pass: -f's value at the end
# of a cluster, a negative offset.
for runner in parallel sbatch; do
  run_recipe "$runner" "$work/tree" "$work/passed-$runner" -- -qf jsonl -o -2.5 --jobs 1
  ((status == 0)) || { cat "$work/run.err" >&2; fail "$runner -- -qf jsonl -o -2.5: status $status"; }
done
find "$work/tree" -name startoffset.txt -delete
echo "ok: ${#refused_rows[@]} kinds of refused batch options, each a usage error (status 2) of both" \
  "recipes, nothing written; -qf jsonl -o -2.5 --jobs 1 pass"

echo "== an OUTDIR that is a link, another user's or writable by others"
# Each row: how OUTDIR is made in a folder that every user can write, and
# what the refusal says.
mkdir -m 1777 "$work/shared"
mkdir "$work/elsewhere"
outdir_rows=(
  "link|is a symbolic link, not a directory: not followed"
  "foreign|belongs to user 65534, not to this one"
  "open|can be written by others (mode 1777)"
  "group|can be written by others (mode 775)"
)
for row in "${outdir_rows[@]}"; do
  for runner in parallel sbatch; do
    outdir=$work/shared/${row%|*}-$runner
    case ${row%|*} in
    link) ln -s "$work/elsewhere" "$outdir" ;;
    foreign) mkdir -m 755 "$outdir" && chown 65534:65534 "$outdir" ;;
    open) mkdir -m 1777 "$outdir" ;;
    group) mkdir -m 775 "$outdir" ;;
    esac
    run_recipe "$runner" "$work/tree" "$outdir"
    if ((status != 1)) || ! grep -qF -- "OUTDIR $outdir ${row#*|}" "$work/run.err"; then
      cat "$work/run.err" >&2
      fail "$runner, OUTDIR ${row%|*}: status $status, not a refusal that says '${row#*|}'"
    fi
    [[ -z $(find "$outdir/" -mindepth 1) ]] || fail "$runner, OUTDIR ${row%|*}: something written there"
  done
done
[[ -z $(find "$work/tree" -name startoffset.txt) ]] || fail "a recipe with a refused OUTDIR ran"
echo "ok: an OUTDIR that is a link, another user's or writable by others is refused (status 1)" \
  "by both recipes, nothing written"

echo "== an OUTDIR that holds the parts of an earlier run with more shards"
for runner in parallel sbatch; do
  outdir=$work/stale-$runner
  shards=5 run_recipe "$runner" "$work/tree" "$outdir"
  ((status == 0)) || { cat "$work/run.err" >&2; fail "$runner: the run of 5 shards ended $status"; }
  run_recipe "$runner" "$work/tree" "$outdir"
  if ((status != 1)) || ! grep -q '^startoffset-batch: merge: shard 3: ' "$work/run.err" ||
    ! grep -q '^startoffset-batch: merge: shard 4: ' "$work/run.err" || [[ -s $report ]]; then
    cat "$work/run.err" >&2
    fail "$runner: status $status over the parts of 5 shards, not the merge naming shards 3 and 4"
  fi
  echo "$runner: the merge of $shards over an OUTDIR of 5 shards fails:" \
    "$(grep -m 1 'merge: shard 3' "$work/run.err")"
done
find "$work/tree" -name startoffset.txt -delete

echo "== an empty ROOT or OUTDIR"
for arguments in "|$work/out" "$work/tree|"; do
  root=${arguments%|*}
  outdir=${arguments#*|}
  for runner in parallel sbatch; do
    status=0
    if [[ $runner == parallel ]]; then
      "$shards_script" "$root" "$outdir" "$shards" >/dev/null 2>"$work/empty.err" || status=$?
    else
      run_sbatch "$root" "$outdir" >/dev/null 2>"$work/empty.err" || status=$?
    fi
    if ((status != 2)) || ! grep -q '^usage: ' "$work/empty.err"; then
      cat "$work/empty.err" >&2
      fail "$runner '$root' '$outdir': status $status, not a usage error"
    fi
  done
done
[[ ! -e $work/out && -z $(find "$work/tree" "$work/cwd" -name startoffset.txt -o -name ran-perl) ]] ||
  fail "a recipe given an empty ROOT or OUTDIR ran or wrote something"
echo "ok: an empty ROOT or OUTDIR is a usage error (status 2) of both recipes; nothing written"
echo "recipe check: ok"
