#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The startoffset authors
#
# No floating-point arithmetic or conversion instruction in the objects of
# src/ of a riscv64 build: there every such instruction gives the one
# positive NaN, so a value that may be a NaN must go through the extended
# model's bit-level code. Moves, loads, stores and sign injections keep the
# bits and are allowed. The batch program's timing (the elapsed seconds of
# its summary and the rate of its progress line, never a NaN) is the one
# exception.
#   tools/check_native_float.sh BUILD_DIR      (a riscv64 build)
set -euo pipefail
build=${1:?usage: tools/check_native_float.sh BUILD_DIR}
objdump=riscv64-linux-gnu-objdump
allowed='/src/batch/(batch_run|progress_line)\.cpp\.o$'

mapfile -t objects < <(find "$build/CMakeFiles" -path '*/src/*' -name '*.o' | sort)
if ((${#objects[@]} == 0)); then
  echo "native float: no objects of src/ in $build" >&2
  exit 2
fi
found=0
for object in "${objects[@]}"; do
  [[ $object =~ $allowed ]] && continue
  hits=$("$objdump" -d -C --no-show-raw-insn "$object" |
    awk '/^[0-9a-f]+ <.*>:$/ { fn = $0 }
      $2 ~ /^(fcvt|fadd|fsub|fmul|fdiv|fsqrt|fmin|fmax|fmadd|fmsub|fnmadd|fnmsub)\./ { print fn " " $2 }')
  if [[ -n $hits ]]; then
    echo "${object#"$build"/}:" >&2
    sort -u <<<"$hits" | sed 's/^/  /' >&2
    found=1
  fi
done
((found == 0)) || { echo "native float: floating-point instructions where a NaN may pass" >&2; exit 1; }
echo "native float: none in ${#objects[@]} objects of src/ (batch timing aside)"
