#!/usr/bin/env bash
# Runs the Windows build's startoffset.exe under wine: with standard output
# redirected to a file the file must hold exactly the console line, and in a
# tmux pane (a wine console) the line must appear on the screen.
#
#   tests/console/wine_console_check.sh BUILD_DIR_WIN
set -u

if [[ $# -ne 1 || ! -f $1/startoffset.exe ]]; then
  echo "usage: $0 BUILD_DIR_WIN (holding startoffset.exe)" >&2
  exit 2
fi
tool=$(cd "$1" && pwd)/startoffset.exe
work=$(mktemp -d)
socket=startoffset-wine-check-$$
session=check
failures=0
export WINEDEBUG=-all

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The example files; with the offset 2.5 the start offset is 295.887.
printf '7\r\n143512\r\n' >"$work/fft.txt"
printf '44100\r\n4096\r\n100\r\n' >"$work/sr.txt"

# Redirected, the console channel starts at column -1: the first pad is 6
# blanks, the later numbers keep their zones.
printf ' 9.287982      %s       %s     %s\r\n' ' 143512' ' 2107.356' ' 295.887' >"$work/expected.txt"
# On a console whose cursor starts at column 0 the first pad is 5 blanks.
console_line=' 9.287982      143512        2107.356      295.887'

echo "== redirected to a file"
(cd "$work" && timeout 120 wine "$tool" 2.5 </dev/null >"$work/out.txt")
status=$?
if [[ $status -ne 0 ]]; then
  echo "FAIL: exit status $status"
  failures=$((failures + 1))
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

echo "== on a wine console in a 100 x 20 tmux pane"
tmux_ new-session -d -s "$session" -x 100 -y 20 -c "$work" \
  "env -i PATH=/usr/bin:/bin HOME=${HOME:-/tmp} WINEDEBUG=-all TERM=screen PS1='\$ ' bash --norc --noprofile --noediting"
tmux_ send-keys -t "$session" "wine '$tool' 2.5; echo ==done==" Enter
done_seen=0
for _ in $(seq 600); do  # at most 120 s: wine's first start can be slow
  if tmux_ capture-pane -p -t "$session" | grep -q '^==done=='; then
    done_seen=1
    break
  fi
  sleep 0.2
done
mapfile -t screen < <(tmux_ capture-pane -p -t "$session")
tmux_ kill-session -t "$session"
if [[ $done_seen -eq 0 ]]; then
  echo "FAIL: the run did not end within 120 s"
  failures=$((failures + 1))
fi
found=0
for line in "${screen[@]}"; do
  [[ $line == "$console_line" ]] && found=1
done
if [[ $found -eq 1 ]]; then
  echo "ok: the screen shows '$console_line'"
else
  echo "FAIL: the screen does not show '$console_line'"
  printf 'screen:\n'
  printf '  |%s\n' "${screen[@]}"
  failures=$((failures + 1))
fi

if [[ $failures -ne 0 ]]; then
  echo "wine console check: $failures case(s) failed"
  exit 1
fi
echo "wine console check: all cases passed"
