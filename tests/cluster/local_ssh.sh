#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# An ssh for GNU parallel's --sshlogin that runs the command here, as a
# remote host's login shell would, in an environment of its own (only what
# parallel passes on with --env reaches it): ssh [OPTIONS] HOST [--] COMMAND.
while [[ $1 == -* ]]; do shift; done
shift
[[ ${1-} == -- ]] && shift
exec env -i PATH=/usr/bin:/bin HOME=/nonexistent sh -c "$*"
