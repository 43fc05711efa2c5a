#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs BUILD_DIR/startoffset-batch in a tmux pane and checks its progress
# line: shown on the terminal while the run goes on (after a second), gone
# at the end with the summary in its place; and never written when
# standard error is a file. A stopped terminal in place of one
# "startoffset.txt" holds the run
# up until the script writes the file's items into it.
#
#   tests/batch/progress_check.sh BUILD_DIR
set -u

if [[ $# -ne 1 || ! -x $1/startoffset-batch ]]; then
  echo "usage: $0 BUILD_DIR (holding the startoffset-batch binary)" >&2
  exit 2
fi
batch=$(cd "$1" && pwd)/startoffset-batch
source "$(dirname "$0")/../console/tmux_helpers.sh"
tmux_setup batch-progress

# 200 directories d000 ... d199 with the example's files; d100's
# startoffset.txt is a link to a terminal whose output is stopped (as by
# ^S), so that the write there waits until release_held starts it again.
make_tree() {
  [[ -n ${holder:-} ]] && { touch "$work/release"; kill "$holder" 2>/dev/null; wait "$holder" || true; }
  rm -rf "$work"/d* "$work"/rows.csv "$work"/err.txt
  for i in $(seq -w 0 199); do
    mkdir "$work/d$i"
    write_example_files "$work/d$i"
  done
  rm -f "$work/release"
  python3 - "$work/d100/startoffset.txt" "$work/release" <<'EOF' &
import os, pty, sys, termios, time
master, slave = pty.openpty()
termios.tcflow(slave, termios.TCOOFF)
os.symlink(os.ttyname(slave), sys.argv[1])
while not os.path.exists(sys.argv[2]):
    time.sleep(0.02)
termios.tcflow(slave, termios.TCOON)
time.sleep(60)  # held open until the run has written
EOF
  holder=$!
  for _ in $(seq 100); do [[ -L $work/d100/startoffset.txt ]] && break; sleep 0.05; done
}

# Lets the run go on past d100.
release_held() {
  touch "$work/release"
}

progress='^startoffset-batch: [0-9]+/200 directories, [0-9]+/s, 0 errors *$'
summary='^startoffset-batch: 200 directories, 0 warnings, 0 errors, [0-9]+\.[0-9][0-9] s$'

echo "== standard error on the terminal"
make_tree
start_shell_pane 100
wait_for_prompts 1 || failed "no shell prompt"
# The bytes that reach the terminal, to see how the line is cleared.
tmux_ pipe-pane -t "$session" -o "cat >'$work/terminal.bin'"
tmux_ send-keys -t "$session" "'$batch' --jobs 4 d* > rows.csv; echo status \$?" Enter
if wait_for_line "$progress" 200; then
  echo "ok: progress line: '$(pane_lines | grep -E "$progress")'"
else
  failed "no progress line while the run was held up"
  pane_lines | sed 's/^/  |/'
fi
release_held
if wait_for_line '^status 0$' 200; then
  screen=$(pane_lines)
  if grep -qE '/200 directories' <<<"$screen"; then
    failed "the progress line was left on the screen"
    sed 's/^/  |/' <<<"$screen"
  elif ! grep -qE "$summary" <<<"$screen"; then
    failed "no summary line at the start of a line"
    sed 's/^/  |/' <<<"$screen"
  else
    echo "ok: progress line cleared, summary: '$(grep -E "$summary" <<<"$screen")'"
  fi
else
  failed "the run did not end"
  pane_lines | sed 's/^/  |/'
fi
[[ $(wc -l <"$work/rows.csv") -eq 201 ]] || failed "rows.csv does not hold 200 rows and the header"
tmux_ kill-session -t "$session"
# The last drawing of the line, then CR, blanks over all of it, CR, and the
# summary.
bytes=$(cat "$work/terminal.bin")
if [[ $bytes =~ $'\r'(startoffset-batch: [0-9]+/200 [^$'\r']*)$'\r'( +)$'\r'startoffset-batch:\ 200 ]] &&
  ((${#BASH_REMATCH[2]} >= ${#BASH_REMATCH[1]})); then
  echo "ok: the line '${BASH_REMATCH[1]}' blanked with ${#BASH_REMATCH[2]} blanks before the summary"
else
  failed "the progress line was not blanked before the summary"
  od -c "$work/terminal.bin" | tail -20
fi

echo "== standard error in a file"
make_tree
start_shell_pane 100
wait_for_prompts 1 || failed "no shell prompt"
tmux_ send-keys -t "$session" "'$batch' --jobs 4 d* > rows.csv 2> err.txt; echo status \$?" Enter
sleep 2
release_held
wait_for_line '^status 0$' 200 || failed "the run did not end"
err=$(cat "$work/err.txt")
if [[ $err =~ ^startoffset-batch:\ 200\ directories,\ 0\ warnings,\ 0\ errors,\ [0-9.]+\ s$ ]] &&
  [[ $(wc -l <"$work/err.txt") -eq 1 ]] && ! grep -q $'\r' "$work/err.txt"; then
  echo "ok: standard error holds the summary alone: '$err'"
else
  failed "standard error holds more than the summary:"
  od -c "$work/err.txt" | head -20
fi
tmux_ kill-session -t "$session"

kill "$holder" 2>/dev/null || true
finish "progress check"
