// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// startoffset-batch: startoffset's computation in many directories at once,
// a row per directory on standard output.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch_program.h"
#include "batch/batch_services.h"
#include "batch/name_list.h"
#include "platform/interrupt.h"
#include "platform/list_input.h"
#include "platform/open_file_limit.h"
#include "platform/process.h"
#include "platform/processors.h"
#include "platform/standard_streams.h"
#include "platform/thread_files.h"
#include "platform/usage_switch.h"

namespace startoffset {
namespace {

// The list's reads reach the names' reader as they are.
static_assert(list_read_interrupted == NameList::read_interrupted);

// The services of the platform: standard output and error, the terminals
// behind them, the interrupt flag (the caller starts watching), the
// processors the process may run on, a table of open files for each
// thread where the system has them, the list of --from, the usage switch,
// the project's version; the real run and files as BatchServices has them.
BatchServices platform_batch_services() {
  BatchServices services;
  auto output_error = std::make_shared<std::string>();
  services.write_output = [output_error](std::string_view bytes) {
    std::optional<std::string> failure = write_to_stream(StandardStream::output, bytes);
    if (failure) *output_error = std::move(*failure);
    return !failure;
  };
  services.output_error = [output_error] { return *output_error; };
  services.write_error = [](std::string_view bytes) {
    write_stream(StandardStream::error, bytes.data(), bytes.size());
  };
  services.write_error_line = write_error_line;
  services.output_is_terminal = stream_is_terminal(StandardStream::output);
  services.error_is_terminal = stream_is_terminal(StandardStream::error);
  services.error_width = stream_terminal_width(StandardStream::error).value_or(80);
  services.interrupt_signal = interrupt_signal;
  services.cores = usable_processor_count();
  services.version = STARTOFFSET_VERSION;
  if (thread_file_tables_exist()) services.own_file_table = give_thread_own_file_table;
  services.open_list = open_list_input;
  services.output_files = &platform_exact_file_system();
  services.longest_path = longest_path();
  services.open_file_limit = open_file_limit();
  services.open_files_in_use = open_descriptor_count(services.open_file_limit);
  services.usage_switch_given = platform_usage_switch_given;
  return services;
}

}  // namespace
}  // namespace startoffset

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
