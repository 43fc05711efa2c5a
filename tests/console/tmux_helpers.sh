# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Helpers shared by the console checks that drive a tool in a tmux pane
# (terminal_check.sh, wine_console_check.sh). Sourced, not run:
#
#   source "$(dirname "$0")/tmux_helpers.sh"
#   tmux_setup NAME        # a private tmux server and a work directory
#
# Afterwards: $work (removed at exit, with the server), $session, tmux_,
# write_example_files, start_shell_pane, wait_for_prompts, wait_for_line,
# pane_lines, failed.

# The tmux server of this check alone (its own socket, no configuration).
tmux_() { tmux -S "$tmux_socket" -f /dev/null "$@"; }

tmux_cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$work" "$tmux_folder"
}

# tmux_setup NAME: a fresh work directory, and the server's socket in a
# folder of its own (not the shared tmux-UID folder of the system's
# temporary folder); both go away when the script exits.
tmux_setup() {
  tmux_folder=$(mktemp -d "${TMPDIR:-/tmp}/startoffset-$1-tmux.XXXXXX")
  tmux_socket=$tmux_folder/socket
  session=check
  failures=0
  work=$(mktemp -d)
  trap tmux_cleanup EXIT
}

# The example files; with the offset 2.5 the start offset is 295.887.
write_example_files() {
  printf '7\r\n143512\r\n' >"$1/fft.txt"
  printf '44100\r\n4096\r\n100\r\n' >"$1/sr.txt"
}

# start_shell_pane WIDTH [VAR=VALUE...] [-- COMMAND...]: a WIDTH x 20 pane
# in $work running a plain bash (prompt "$ ", no line editing) with a clean
# environment plus the given variables; COMMAND, when given, runs the shell
# (e.g. through a relay).
start_shell_pane() {
  local width=$1
  shift
  local variables=() wrapper=()
  while [[ $# -gt 0 && $1 != -- ]]; do
    variables+=("$1")
    shift
  done
  [[ ${1-} == -- ]] && shift
  wrapper=("$@")
  local shell="bash --norc --noprofile --noediting"
  local command="env -i PATH=/usr/bin:/bin TERM=screen PS1='\$ ' ${variables[*]} ${wrapper[*]} $shell"
  tmux_ new-session -d -s "$session" -x "$width" -y 20 -c "$work" "$command"
}

pane_lines() { tmux_ capture-pane -p -t "$session"; }

# wait_for_prompts COUNT [TENTHS]: waits (default at most 10 s) until the
# pane shows COUNT prompt lines.
wait_for_prompts() {
  local count=$1 tenths=${2:-100}
  for _ in $(seq "$tenths"); do
    if [[ $(pane_lines | grep -cE '^\$( |$)') -ge $count ]]; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# wait_for_line REGEX [TENTHS]: waits (default at most 10 s) until a line
# of the pane matches.
wait_for_line() {
  local pattern=$1 tenths=${2:-100}
  for _ in $(seq "$tenths"); do
    pane_lines | grep -qE "$pattern" && return 0
    sleep 0.1
  done
  return 1
}

# failed MESSAGE: reports a failed case and counts it.
failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish NAME: the summary line and the exit status.
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$1: $failures case(s) failed"
    exit 1
  fi
  echo "$1: all cases passed"
}
