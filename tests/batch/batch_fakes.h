// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Services for running the batch program inside a test: its standard output
// and error captured, a run of our own in place of the real one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_program.h"
#include "batch/batch_services.h"
#include "platform/list_input.h"
#include "platform/thread_files.h"
#include "platform/usage_switch.h"

namespace startoffset::testing {

struct Captured {
  std::string out;
  std::string err;
};

// Services that write into `captured`, with 4 cores, version "9.8.7", the
// real file system and the real run, and the platform's lists of --from and
// tables of open files for threads, as the program's main gives them.
inline BatchServices capturing_services(Captured& captured) {
  BatchServices services;
  if (thread_file_tables_exist()) services.own_file_table = give_thread_own_file_table;
  services.open_list = open_list_input;
  services.output_files = &platform_exact_file_system();
  services.usage_switch_given = platform_usage_switch_given;
  services.write_output = [&captured](std::string_view bytes) {
    captured.out += bytes;
    return true;
  };
  services.write_error = [&captured](std::string_view bytes) { captured.err += bytes; };
  services.write_error_line = [&captured](std::string_view text) {
    captured.err += text;
    captured.err += '\n';
  };
  services.cores = 4;
  services.version = "9.8.7";
  return services;
}

inline int run_program(const std::vector<std::string>& arguments, const BatchServices& services) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return batch_main(argv, services);
}

// The lines of `text`, each without its LF.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace startoffset::testing
