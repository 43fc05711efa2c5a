// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// startoffset-batch: startoffset's computation in many directories at once,
// a row per directory on standard output.
#include <span>

#include "batch/batch_program.h"
#include "platform/interrupt.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  startoffset::prepare_process();
  startoffset::keep_running_on_broken_pipe();
  startoffset::watch_interrupts();
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  return startoffset::batch_main(arguments.empty() ? arguments : arguments.subspan(1),
                                 startoffset::platform_batch_services());
}
