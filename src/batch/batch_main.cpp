// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// startoffset-batch: startoffset's computation in many directories at once,
// a row per directory on standard output.
#include <span>
#include <string>
#include <vector>

#include "batch/batch_program.h"
#include "platform/interrupt.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  startoffset::prepare_process();
  startoffset::keep_running_on_broken_pipe();
  startoffset::watch_interrupts();
  // Names as UTF-8 on every system (the system's wide command line on
  // Windows).
  const std::vector<std::string> names = startoffset::name_arguments(argc, argv);
  std::vector<const char*> arguments;
  arguments.reserve(names.size());
  for (const std::string& name : names) arguments.push_back(name.c_str());
  return startoffset::batch_main(arguments, startoffset::platform_batch_services());
}
