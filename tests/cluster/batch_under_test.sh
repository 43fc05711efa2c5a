# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash
# The start of a check of the cluster recipes, sourced with the check's
# arguments: BUILD_DIR, whose startoffset-batch the recipes run (exported
# as STARTOFFSET_BATCH, an absolute path); $here is the check's folder and
# $repo the project's.
#
#   source "$(dirname "$0")/batch_under_test.sh"

if [[ $# -ne 1 || ! -x $1/startoffset-batch ]]; then
  echo "usage: $0 BUILD_DIR (holding the startoffset-batch binary)" >&2
  exit 2
fi
STARTOFFSET_BATCH=$(cd "$1" && pwd)/startoffset-batch
export STARTOFFSET_BATCH
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2034 # for the script that sources this
repo=$(cd "$here/../.." && pwd)
