// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "platform/process.h"

// Asks the runtime's start-up code to expand wildcard arguments ("*.txt")
// into the matching file names, as the tool's users expect on Windows.
extern "C" {
int _dowildcard = -1;  // NOLINT: the name is the runtime's
}

namespace startoffset {

void prepare_process() {
  // Referencing the flag keeps this object, and with it the flag, in the link.
  static_cast<void>(_dowildcard);
}

void keep_running_on_broken_pipe() {}

}  // namespace startoffset
