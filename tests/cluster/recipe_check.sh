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
# passes on with --env alone); the Slurm script is run directly, once a
# task, with the variables Slurm sets for a task of a job array (no Slurm
# daemon is needed). Each run's parts must hold the rows of one dry run over
# the tree, every N-th in order, each under the name the batch gives it.
# Then a part that another user's link stands for in a shared OUTDIR is
# refused, its target unchanged, and an empty ROOT or OUTDIR is a usage
# error.
#
#   tests/cluster/recipe_check.sh BUILD_DIR
set -euo pipefail

# shellcheck source=tests/cluster/batch_under_test.sh
source "$(dirname "$0")/batch_under_test.sh"
shards_script=$repo/contrib/parallel/startoffset-shards.sh
sbatch_script=$repo/contrib/slurm/startoffset-batch.sbatch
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
# $shards, one after the other, as Slurm starts them; the highest status.
run_sbatch() {
  local task status worst=0
  for ((task = 0; task < shards; ++task)); do
    status=0
    SLURM_JOB_ID=$((700 + task)) SLURM_ARRAY_JOB_ID=700 SLURM_ARRAY_TASK_ID=$task \
      SLURM_ARRAY_TASK_COUNT=$shards SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=$((shards - 1)) \
      SLURM_ARRAY_TASK_STEP=1 SLURM_CPUS_PER_TASK=2 bash "$sbatch_script" "$@" || status=$?
    ((status > worst)) && worst=$status
  done
  return "$worst"
}

# An ssh for parallel's --sshlogin that runs the command here, as a remote
# host's login shell would, in an environment of its own (only what
# parallel passes on with --env reaches it): ssh [OPTIONS] HOST [--] COMMAND.
cat >"$work/ssh" <<'SSH'
#!/usr/bin/env bash
while [[ $1 == -* ]]; do shift; done
shift
[[ ${1-} == -- ]] && shift
exec env -i PATH=/usr/bin:/bin HOME=/nonexistent sh -c "$*"
SSH
chmod +x "$work/ssh"

# check NAME RUNNER FORMAT [BATCH OPTIONS]: RUNNER (parallel or sbatch) over
# a fresh tree under the hostile name, its parts against a dry run with the
# same batch options, named as the batch names them; parallel is given the
# options in the array parallel_options.
parallel_options=()
check() {
  local name=$1 runner=$2 format=$3 root outdir extension status=0
  shift 3
  root="$work/$name $hostile/root"
  outdir="$work/$name $hostile/out"
  make_tree "$root"
  extension=csv
  [[ $format == jsonl ]] && extension=jsonl
  "$STARTOFFSET_BATCH" --dry-run --recursive --format "$format" "$@" -- "$root" \
    >"$work/$name-reference.$extension" 2>/dev/null
  if [[ $runner == parallel ]]; then
    "$shards_script" "$root" "$outdir" "$shards" "${parallel_options[@]}" -- "$@" \
      >"$work/$name.out" 2>"$work/$name.err" || status=$?
  else
    run_sbatch "$root" "$outdir" -- "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  fi
  ((status == 0)) || { cat "$work/$name.err" >&2; fail "$name: status $status"; }
  [[ ! -s $work/$name.out ]] || fail "$name: rows on standard output: $(head -c 200 "$work/$name.out")"
  python3 "$here/check_parts.py" "$work/$name-reference.$extension" "$outdir" "$shards" "$root" |
    sed "s/^/$name: /"
  [[ $(cd "$outdir" && printf '%s\n' part-* | sort | tr '\n' ' ') == \
    "$(for ((k = 0; k < shards; ++k)); do printf 'part-%d.%s ' "$k" "$extension"; done)" ]] ||
    fail "$name: the parts are $(find "$outdir" -mindepth 1 -printf '%f ') not part-K.$extension alone"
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

echo "== another user's link planted as part-0.csv in a shared OUTDIR"
for runner in parallel sbatch; do
  root=$work/planted-$runner/root
  outdir=$work/planted-$runner/out
  make_tree "$root"
  mkdir -p "$outdir"
  chmod 1777 "$outdir"
  printf 'root'\''s own\n' >"$work/planted-$runner/victim"
  ln -s "$work/planted-$runner/victim" "$outdir/part-0.csv"
  chown -h 65534:65534 "$outdir/part-0.csv" || { echo "skipped: links cannot be given to another user here"; break; }
  status=0
  if [[ $runner == parallel ]]; then
    "$shards_script" "$root" "$outdir" "$shards" >/dev/null 2>"$work/planted.err" || status=$?
  else
    run_sbatch "$root" "$outdir" >/dev/null 2>"$work/planted.err" || status=$?
  fi
  ((status == 1)) || { cat "$work/planted.err" >&2; fail "$runner: status $status with a planted link, not 1"; }
  grep -qxF "startoffset-batch: cannot write $outdir/part-0.csv: a symbolic link of another user, not followed" \
    "$work/planted.err" || { cat "$work/planted.err" >&2; fail "$runner: the planted link is not named"; }
  [[ $(cat "$work/planted-$runner/victim") == "root's own" && -L $outdir/part-0.csv ]] ||
    fail "$runner: the link's target was written"
  [[ -s $outdir/part-1.csv && -s $outdir/part-2.csv ]] || fail "$runner: the other parts are missing"
  [[ -z $(find "$outdir" -name '.*') ]] || fail "$runner: a temporary file is left in OUTDIR"
  echo "$runner: ok: the planted link is refused (status 1), its target unchanged; the other parts written"
done

echo "== an empty ROOT or OUTDIR"
make_tree "$work/tree"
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
