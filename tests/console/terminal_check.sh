#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Runs BUILD_DIR/startoffset at a shell prompt in a tmux pane and checks
# where the console line lands: the numbers start in the print zones that
# the terminal's start column and width give, and the prompt comes back at
# the start of the next line. Through a relay that delays or swallows the
# terminal's answers it also checks that a late answer does not reach the
# next command and that a signal during the wait leaves the terminal's
# settings as they were.
#
#   tests/console/terminal_check.sh BUILD_DIR
set -u

if [[ $# -ne 1 || ! -x $1/startoffset ]]; then
  echo "usage: $0 BUILD_DIR (holding the startoffset binary)" >&2
  exit 2
fi
command -v python3 >/dev/null || { echo "$0: needs python3 (for the relay)" >&2; exit 2; }
tool=$(cd "$1" && pwd)/startoffset
source "$(dirname "$0")/tmux_helpers.sh"
tmux_setup terminal-check
write_example_files "$work"
ln -s "$tool" "$work/so"
console_line=' 9.287982      143512        2107.356      295.887'

# A terminal over a slow link, between tmux and the shell: relay.py MODE
# runs the shell on a pseudo-terminal of its own and passes bytes through;
# MODE "late" holds back everything from the terminal (keys and answers)
# for 0.3 s, "silent" drops the terminal's answers to the cursor and device
# attributes queries.
cat >"$work/relay.py" <<'PYTHON'
import fcntl, os, pty, re, select, sys, termios, time, tty
mode, command = sys.argv[1], sys.argv[2:]
pid, master = pty.fork()
if pid == 0:
    os.execvp(command[0], command)
try:
    fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))
except OSError:
    pass
found = termios.tcgetattr(0)
tty.setraw(0)
answers = re.compile(rb"\x1b\[[0-9]+;[0-9]+R|\x1b\[\?[0-9;]*c")
held = []
try:
    while True:
        wait = max(0.0, held[0][0] - time.monotonic()) if held else None
        ready, _, _ = select.select([0, master], [], [], wait)
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            os.write(1, data)
        if 0 in ready:
            data = os.read(0, 4096)
            if mode == "silent":
                data = answers.sub(b"", data)
            if mode == "late":
                held.append((time.monotonic() + 0.3, data))
            elif data:
                os.write(master, data)
        while held and held[0][0] <= time.monotonic():
            os.write(master, held.pop(0)[1])
finally:
    termios.tcsetattr(0, termios.TCSANOW, found)
PYTHON

# check NAME WIDTH COMMAND EXPECTED_LINE...: runs COMMAND in a fresh
# WIDTH x 20 pane; the lines after the command line must be the expected
# ones, followed by the prompt with the cursor after it. With RELAY set
# (late, silent) the shell runs behind the relay.
check() {
  local name=$1 width=$2 command=$3
  shift 3
  local expected=("$@")
  echo "== $name: '$command' at width $width${RELAY:+ (terminal $RELAY)}"
  if [[ -n ${RELAY-} ]]; then
    start_shell_pane "$width" -- python3 "$work/relay.py" "$RELAY"
  else
    start_shell_pane "$width"
  fi
  if ! wait_for_prompts 1; then
    failed "no shell prompt"
    tmux_ kill-session -t "$session"
    return
  fi
  tmux_ send-keys -t "$session" "$command" Enter
  if ! wait_for_prompts 2; then
    echo "FAIL: the prompt did not come back"
  fi
  mapfile -t screen < <(pane_lines)
  local cursor_x cursor_y
  cursor_x=$(tmux_ display -p -t "$session" '#{cursor_x}')
  cursor_y=$(tmux_ display -p -t "$session" '#{cursor_y}')
  tmux_ kill-session -t "$session"

  local ok=1 i line
  for i in "${!expected[@]}"; do
    line=${screen[$((i + 1))]-}
    if [[ $line == "${expected[$i]}" ]]; then
      echo "ok: line $((i + 1)): '$line'"
    else
      echo "FAIL: line $((i + 1)): '$line'"
      echo "      expected: '${expected[$i]}'"
      ok=0
    fi
  done
  local prompt_row=$((${#expected[@]} + 1))
  if [[ ${screen[$prompt_row]-} == '$' && $cursor_y -eq $prompt_row && $cursor_x -eq 2 ]]; then
    echo "ok: prompt on line $prompt_row, cursor at column $cursor_x"
  else
    echo "FAIL: expected the prompt alone on line $prompt_row with the cursor at (2, $prompt_row);" \
      "line is '${screen[$prompt_row]-}', cursor at ($cursor_x, $cursor_y)"
    ok=0
  fi
  if [[ $ok -eq 0 ]]; then
    printf 'screen:\n'
    printf '  |%s\n' "${screen[@]}"
    failures=$((failures + 1))
  fi
}

# Start column 0, 100 columns: " 9.287982" from column 0, the blank before
# each later number at the zone starts 14, 28 and 42.
check "start column 0" 100 "./so 2.5" "$console_line"
# Start column 3 (after "abc"): the first pad is 2 blanks, the zones stay
# at 14, 28 and 42.
check "start column 3" 100 "printf abc; ./so 2.5" \
  "abc 9.287982   143512        2107.356      295.887"
# 40 columns: zones at 0 and 14 only; the third number starts a new line.
check "width 40" 40 "./so 2.5" \
  " 9.287982      143512" \
  " 2107.356      295.887"

# The answer 0.3 s late: the column is still the terminal's, and nothing of
# the answer reaches the next command ("echo next" runs as typed).
RELAY=late check "answer 0.3 s late" 100 "printf abc; ./so 2.5; echo next" \
  "abc 9.287982   143512        2107.356      295.887" "next"

# A signal during the wait for a terminal that never answers: the tool ends
# by the signal (status 128 + its number) and the settings are as before.
cat >"$work/signal_in_wait.sh" <<'SHELL'
found=$(stty -g)
timeout --foreground --preserve-status -s "$1" 0.2 ./so 2.5
echo "status $?"
[ "$(stty -g)" = "$found" ] && echo same settings
SHELL
for signal in INT TERM HUP QUIT; do
  number=$(kill -l "$signal")
  RELAY=silent check "SIG$signal during the wait" 100 "bash signal_in_wait.sh $signal" \
    "status $((128 + number))" "same settings"
done

# A background job ("./so 2.5 &") must not ask the terminal anything: a
# background process that changes the terminal's settings is stopped. It
# prints its line from column 0 and ends by itself.
echo "== background job: './so 2.5 &' at width 100"
start_shell_pane 100
if wait_for_prompts 1; then
  tmux_ send-keys -t "$session" "./so 2.5 & sleep 2; jobs; echo finished" Enter
  wait_for_line '^finished'
  screen_text=$(pane_lines)
  if grep -q Stopped <<<"$screen_text"; then
    failed "the background job was stopped"
  elif grep -qxF "$console_line" <<<"$screen_text"; then
    echo "ok: the background job printed its line and ended"
  else
    failed "no line from the background job"
    printf '  |%s\n' "$screen_text"
  fi
else
  failed "no shell prompt"
fi
tmux_ kill-session -t "$session"

finish "terminal check"
