# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Timing in pairs for the batch's benchmarks, sourced by them; $timer is
# bench/pair_timer, $pairs the number of pairs, $pair_directory where the
# commands run.
# pair NAME COMMAND_A... -- COMMAND_B...: the medians and the ratio A/B.
pair() {
  local name=$1
  shift
  "$timer" "$pairs" "$pair_directory" "$@" | awk -v name="$name" '
    /^median A/ { a = $3 } /^median B/ { b = $3 } /^median ratio/ { r = $4 }
    END { printf "%-44s %9.2f ms %9.2f ms   %.2f x\n", name, a / 1000, b / 1000, r }'
}

# rewriting SCRIPT PROGRAM FLIP [OPTION...]: SCRIPT runs startoffset-batch
# PROGRAM (with the options) with the other offset (0, then 1) than the run
# before of any script sharing the file FLIP. The batch leaves a "startoffset.txt" that already holds
# its bytes alone, the floors replace every file on every run: so that
# both replace every file, each run writes other bytes than the one before.
rewriting() {
  local script=$1 program=$2 flip=$3
  shift 3
  cat >"$script" <<SCRIPT
#!/bin/sh
if [ -e "$flip" ]; then rm "$flip"; offset=1; else : >"$flip"; offset=0; fi
exec "$program" $* -o "\$offset" "\$@"
SCRIPT
  chmod +x "$script"
}
