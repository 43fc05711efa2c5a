#!/usr/bin/env bash
# Runs BUILD_DIR/startoffset at a shell prompt in a tmux pane and checks
# where the console line lands: the numbers start in the print zones that
# the terminal's start column and width give, and the prompt comes back at
# the start of the next line.
#
#   tests/console/terminal_check.sh BUILD_DIR
set -u

if [[ $# -ne 1 || ! -x $1/startoffset ]]; then
  echo "usage: $0 BUILD_DIR (holding the startoffset binary)" >&2
  exit 2
fi
tool=$(cd "$1" && pwd)/startoffset
work=$(mktemp -d)
socket=startoffset-check-$$
session=check
failures=0

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The example files; with the offset 2.5 the start offset is 295.887.
printf '7\r\n143512\r\n' >"$work/fft.txt"
printf '44100\r\n4096\r\n100\r\n' >"$work/sr.txt"
ln -s "$tool" "$work/so"

# Waits (at most 10 s) until the pane shows `count` prompt lines.
wait_for_prompts() {
  local count=$1
  for _ in $(seq 100); do
    if [[ $(tmux_ capture-pane -p -t "$session" | grep -cE '^\$( |$)') -ge $count ]]; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# check NAME WIDTH COMMAND EXPECTED_LINE...: runs COMMAND in a fresh
# WIDTH x 20 pane; the lines after the command line must be the expected
# ones, followed by the prompt with the cursor after it.
check() {
  local name=$1 width=$2 command=$3
  shift 3
  local expected=("$@")
  echo "== $name: '$command' at width $width"
  tmux_ new-session -d -s "$session" -x "$width" -y 20 -c "$work" \
    "env -i PATH=/usr/bin:/bin TERM=screen PS1='\$ ' bash --norc --noprofile --noediting"
  if ! wait_for_prompts 1; then
    echo "FAIL: no shell prompt"
    failures=$((failures + 1))
    tmux_ kill-session -t "$session"
    return
  fi
  tmux_ send-keys -t "$session" "$command" Enter
  if ! wait_for_prompts 2; then
    echo "FAIL: the prompt did not come back"
  fi
  mapfile -t screen < <(tmux_ capture-pane -p -t "$session")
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
check "start column 0" 100 "./so 2.5" \
  " 9.287982      143512        2107.356      295.887"
# Start column 3 (after "abc"): the first pad is 2 blanks, the zones stay
# at 14, 28 and 42.
check "start column 3" 100 "printf abc; ./so 2.5" \
  "abc 9.287982   143512        2107.356      295.887"
# 40 columns: zones at 0 and 14 only; the third number starts a new line.
check "width 40" 40 "./so 2.5" \
  " 9.287982      143512" \
  " 2107.356      295.887"

# A background job ("./so 2.5 &") must not ask the terminal anything: a
# background process that changes the terminal's settings is stopped. It
# prints its line from column 0 and ends by itself.
echo "== background job: './so 2.5 &' at width 100"
tmux_ new-session -d -s "$session" -x 100 -y 20 -c "$work" \
  "env -i PATH=/usr/bin:/bin TERM=screen PS1='\$ ' bash --norc --noprofile --noediting"
if wait_for_prompts 1; then
  tmux_ send-keys -t "$session" "./so 2.5 & sleep 2; jobs; echo finished" Enter
  for _ in $(seq 100); do
    tmux_ capture-pane -p -t "$session" | grep -q '^finished' && break
    sleep 0.1
  done
  screen_text=$(tmux_ capture-pane -p -t "$session")
  if grep -q Stopped <<<"$screen_text"; then
    echo "FAIL: the background job was stopped"
    failures=$((failures + 1))
  elif grep -qx ' 9.287982      143512        2107.356      295.887' <<<"$screen_text"; then
    echo "ok: the background job printed its line and ended"
  else
    echo "FAIL: no line from the background job"
    printf '  |%s\n' "$screen_text"
    failures=$((failures + 1))
  fi
else
  echo "FAIL: no shell prompt"
  failures=$((failures + 1))
fi
tmux_ kill-session -t "$session"

if [[ $failures -ne 0 ]]; then
  echo "terminal check: $failures case(s) failed"
  exit 1
fi
echo "terminal check: all cases passed"
