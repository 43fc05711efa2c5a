#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The bash completion of startoffset-batch (contrib/completion/) in a
# folder whose names hold blanks, quotes, glob characters and a leading
# "-": its function called as bash calls it (COMP_WORDS and COMP_CWORD set,
# the words split at "=" as bash splits them), then one completion typed
# into an interactive bash in a tmux pane, where bash quotes the name.
#
#   tests/contrib/completion_check.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
completion=$here/../../contrib/completion/startoffset-batch
# shellcheck source=contrib/completion/startoffset-batch
source "$completion"

work=$(mktemp -d /tmp/startoffset-completion.XXXXXX)
# The pane's tmux server has its socket in the work folder, removed with it.
socket=$work/tmux.socket
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
mkdir 'a b' '*' -- '-x' "it's" 'q"uote' plain
touch 'a file' '*.txt' -- '-y'

failures=0
# row EXPECTED WORD...: completing the last WORD after startoffset-batch
# and the words before it gives EXPECTED, the candidates one a line in
# sorted order.
row() {
  local expected=$1 got
  shift
  COMP_WORDS=(startoffset-batch "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  # As bash runs it: without -e and -u.
  set +eu
  _startoffset_batch
  set -eu
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  if [[ $got != "$expected" ]]; then
    printf 'completion of %q: got\n%s\nnot\n%s\n' "${*: -1}" "$got" "$expected" >&2
    failures=$((failures + 1))
  fi
}
lines() { printf '%s\n' "$@"; }

# Directories only, each one word, whatever its name holds.
row "$(lines '*' '-x' 'a b' "it's" plain 'q"uote')" ''
row 'a b' a
row 'a b' 'a\ '
row 'a b' "'a "
row '*' '*'
row "it's" 'it'
row "it's" '"it'
row "it's" "it\\'"
row 'q"uote' 'q\"'
# A leading "-": the options that begin so, and the directories.
row '-x' -x
row --dry-run --d
row "$(lines --format --from)" --f
# After "--" only directories.
row '-x' -- -x
# Values: --format and --jobs, alone and with "=" (bash makes "=" a word).
row "$(lines csv jsonl)" --format ''
row jsonl -f j
row "$(lines csv jsonl)" --format =
row jsonl --format = j
row "$(printf '%s\n' "$(nproc)" 1 | LC_ALL=C sort -u)" --jobs =
row '--format=jsonl' --format=j
# Grouped short options whose last one takes the next word as its value;
# one whose value is in the word (-rnj4) takes nothing more.
row "$(lines csv jsonl)" -qf ''
row jsonl -rnqf j
row "$(printf '%s\n' "$(nproc)" 1 | LC_ALL=C sort -u)" -rnj ''
row '' -ro ''
row 'a b' -rnj4 a
# Files and directories after --from, --output and --output-stem.
row "$(lines '*' '*.txt')" --from '*'
row "$(lines 'a b' 'a file')" --output = a
row '' --offset ''

# In a pane: bash quotes the name it completes.
if command -v tmux >/dev/null; then
  tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 10 -c "$work" \
    "env -i PATH=/usr/bin:/bin TERM=screen PS1='\$ ' bash --norc --noprofile"
  tmux -S "$socket" send-keys "source '$completion'" Enter
  tmux -S "$socket" send-keys 'startoffset-batch a' Tab
  for _ in $(seq 50); do
    line=$(tmux -S "$socket" capture-pane -p | grep '^\$ startoffset-batch' || true)
    [[ $line == *'a\ b/' ]] && break
    sleep 0.1
  done
  if [[ $line != '$ startoffset-batch a\ b/' ]]; then
    echo "in a pane, 'startoffset-batch a' and Tab gave: $line" >&2
    failures=$((failures + 1))
  fi
else
  echo "skipped: the pane (no tmux)"
fi

((failures == 0)) || { echo "completion check: $failures failures" >&2; exit 1; }
echo "completion check: ok"
