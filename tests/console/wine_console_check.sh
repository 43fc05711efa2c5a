#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs the Windows build's startoffset.exe under wine: with standard output
# redirected to a file the file must hold exactly the console line, and in a
# tmux pane (a wine console) the line must appear on the screen; there too
# the batch program's rows must show names outside the ANSI code page as
# their characters, and a control byte as "?".
#
#   tests/console/wine_console_check.sh BUILD_DIR_WIN
set -u

if [[ $# -ne 1 || ! -f $1/startoffset.exe ]]; then
  echo "usage: $0 BUILD_DIR_WIN (holding startoffset.exe)" >&2
  exit 2
fi
tool=$(cd "$1" && pwd)/startoffset.exe
export WINEDEBUG=-all
source "$(dirname "$0")/tmux_helpers.sh"
tmux_setup wine-check
write_example_files "$work"

# Redirected, the console channel starts at column -1: the first pad is 6
# blanks, the later numbers keep their zones.
printf ' 9.287982      %s       %s     %s\r\n' ' 143512' ' 2107.356' ' 295.887' >"$work/expected.txt"
# On a console whose cursor starts at column 0 the first pad is 5 blanks.
console_line=' 9.287982      143512        2107.356      295.887'

echo "== redirected to a file"
(cd "$work" && timeout 120 wine "$tool" 2.5 </dev/null >"$work/out.txt")
status=$?
if [[ $status -ne 0 ]]; then
  failed "exit status $status"
fi
if cmp -s "$work/out.txt" "$work/expected.txt"; then
  echo "ok: the file holds exactly the line and CR LF ($(wc -c <"$work/out.txt") bytes)"
else
  echo "FAIL: the file's bytes differ from the redirected line"
  echo "got:"
  od -c "$work/out.txt" | sed 's/^/  /'
  echo "expected:"
  od -c "$work/expected.txt" | sed 's/^/  /'
  failures=$((failures + 1))
fi

# run_on_console COMMAND [VAR=VALUE...]: COMMAND typed into a fresh
# 100 x 20 pane (a wine console); what the pane then shows is in `screen`.
run_on_console() {
  local command=$1 done_seen=0
  shift
  start_shell_pane 100 "HOME=${HOME:-/tmp}" WINEDEBUG=-all "$@"
  # The command is typed once the shell shows its prompt: typed earlier, it
  # is echoed before the prompt, and the console line then starts after the
  # prompt's two columns instead of at a line start.
  wait_for_prompts 1 || failed "the shell showed no prompt within 10 s"
  tmux_ send-keys -t "$session" "$command; echo ==done==" Enter
  # At most 120 s: wine's first start can be slow.
  wait_for_line '^==done==' 1200 && done_seen=1
  mapfile -t screen < <(pane_lines)
  tmux_ kill-session -t "$session"
  [[ $done_seen -eq 1 ]] || failed "the run did not end within 120 s"
}

# expect_on_screen LINE [PREFIX]: a line of `screen` is LINE, or starts
# with it when PREFIX is given.
expect_on_screen() {
  local line
  for line in "${screen[@]}"; do
    if [[ $line == "$1" || (-n ${2-} && $line == "$1"*) ]]; then
      echo "ok: the screen shows '$1'"
      return
    fi
  done
  echo "FAIL: the screen does not show '$1'"
  printf 'screen:\n'
  printf '  |%s\n' "${screen[@]}"
  failures=$((failures + 1))
}

echo "== on a wine console in a 100 x 20 tmux pane"
run_on_console "wine '$tool' 2.5"
expect_on_screen "$console_line"

echo "== the batch's rows on a wine console: names as characters, control bytes as ?"
batch=$(dirname "$tool")/startoffset-batch.exe
# Wine reads the command line, and writes to the terminal, in the locale's
# character set.
export LC_ALL=C.UTF-8
for name in Ωmega 録音; do
  mkdir "$work/$name"
  write_example_files "$work/$name"
done
run_on_console "wine '$batch' -q Ωmega 録音 \$'x\\001y'" LC_ALL=C.UTF-8
expect_on_screen 'Ωmega,9.287982,143512,2107.356,293.387,ok,'
expect_on_screen '録音,9.287982,143512,2107.356,293.387,ok,'
expect_on_screen 'x?y,,,,,error,cannot read directory: ' prefix

finish "wine console check"
