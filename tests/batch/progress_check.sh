#!/usr/bin/env bash
# Runs BUILD_DIR/startoffset-batch in a tmux pane and checks its progress
# line: shown on the terminal while the run goes on (after a second), gone
# at the end with the summary in its place; and never written when
# standard error is a file. A FIFO in place of one "fft.txt" holds the run
# up until the script writes the file's items into it.
#
#   tests/batch/progress_check.sh BUILD_DIR
set -u

if [[ $# -ne 1 || ! -x $1/startoffset-batch ]]; then
  echo "usage: $0 BUILD_DIR (holding the startoffset-batch binary)" >&2
  exit 2
fi
batch=$(cd "$1" && pwd)/startoffset-batch
work=$(mktemp -d)
socket=startoffset-batch-check-$$
session=check
failures=0

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# 200 directories with the example's files; d100's fft.txt is a FIFO.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  for i in $(seq -w 0 199); do
    mkdir "$work/tree/d$i"
    printf '7\r\n143512\r\n' >"$work/tree/d$i/fft.txt"
    printf '44100\r\n4096\r\n100\r\n' >"$work/tree/d$i/sr.txt"
  done
  rm "$work/tree/d100/fft.txt"
  mkfifo "$work/tree/d100/fft.txt"
}

# Lets the run go on past d100.
release_fifo() {
  timeout 10 bash -c "printf '7 143512' >'$work/tree/d100/fft.txt'" || fail "nothing read the FIFO"
}

pane() { tmux_ capture-pane -p -t "$session"; }

# Waits (at most 20 s) until the pane shows a line matching the pattern.
wait_for() {
  for _ in $(seq 200); do
    pane | grep -qE "$1" && return 0
    sleep 0.1
  done
  return 1
}

start_shell() {
  tmux_ new-session -d -s "$session" -x 100 -y 20 -c "$work/tree" \
    "env -i PATH=/usr/bin:/bin TERM=screen PS1='\$ ' bash --norc --noprofile --noediting"
  wait_for '^\$' || fail "no shell prompt"
}

progress='^startoffset-batch: [0-9]+/200 directories, [0-9]+/s, 0 errors *$'
summary='^startoffset-batch: 200 directories, 0 warnings, 0 errors, [0-9]+\.[0-9][0-9] s$'

echo "== standard error on the terminal"
make_tree
start_shell
tmux_ send-keys -t "$session" "'$batch' --jobs 4 d* > ../rows.csv; echo status \$?" Enter
if wait_for "$progress"; then
  echo "ok: progress line: '$(pane | grep -E "$progress")'"
else
  fail "no progress line while the run was held up"
  pane | sed 's/^/  |/'
fi
release_fifo
if wait_for '^status 0$'; then
  screen=$(pane)
  if grep -qE '/200 directories' <<<"$screen"; then
    fail "the progress line was left on the screen"
    sed 's/^/  |/' <<<"$screen"
  elif ! grep -qE "$summary" <<<"$screen"; then
    fail "no summary line at the start of a line"
    sed 's/^/  |/' <<<"$screen"
  else
    echo "ok: progress line cleared, summary: '$(grep -E "$summary" <<<"$screen")'"
  fi
else
  fail "the run did not end"
  pane | sed 's/^/  |/'
fi
[[ $(wc -l <"$work/rows.csv") -eq 201 ]] || fail "rows.csv does not hold 200 rows and the header"
tmux_ kill-session -t "$session"

echo "== standard error in a file"
make_tree
start_shell
tmux_ send-keys -t "$session" "'$batch' --jobs 4 d* > ../rows.csv 2> ../err.txt; echo status \$?" \
  Enter
sleep 2
release_fifo
wait_for '^status 0$' || fail "the run did not end"
err=$(cat "$work/err.txt")
if [[ $err =~ ^startoffset-batch:\ 200\ directories,\ 0\ warnings,\ 0\ errors,\ [0-9.]+\ s$ ]] &&
  [[ $(wc -l <"$work/err.txt") -eq 1 ]] && ! grep -q $'\r' "$work/err.txt"; then
  echo "ok: standard error holds the summary alone: '$err'"
else
  fail "standard error holds more than the summary:"
  od -c "$work/err.txt" | head -20
fi
tmux_ kill-session -t "$session"

if [[ $failures -ne 0 ]]; then
  echo "progress check: $failures case(s) failed"
  exit 1
fi
echo "progress check: all cases passed"
