// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include "platform/process.h"
#include "platform/win32_names.h"

// Asks the runtime's start-up code to expand wildcard arguments ("*.txt")
// into the matching file names, as the tool's users expect on Windows.
extern "C" {
int _dowildcard = -1;  // NOLINT: the name is the runtime's

// The runtime's wide argument vector (msvcrt): the command line split as
// for `argv`, wildcards expanded with the wide calls.
struct WideStartInfo {
  int new_mode;
};
int __cdecl __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment,  // NOLINT
                           int expand_wildcards, WideStartInfo* start);
}

namespace startoffset {

void prepare_process() {
  // Referencing the flag keeps this object, and with it the flag, in the link.
  static_cast<void>(_dowildcard);
}

void keep_running_on_broken_pipe() {}

std::vector<std::string> name_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  WideStartInfo start{0};
  std::vector<std::string> arguments;
  if (__wgetmainargs(&count, &wide, &environment, _dowildcard, &start) != 0 || wide == nullptr) {
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
  }
  for (int i = 1; i < count; ++i) arguments.push_back(utf8_name(wide[i]));
  return arguments;
}

}  // namespace startoffset
