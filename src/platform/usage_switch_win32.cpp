// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Windows: "/?" asks a program for its usage.
#include <windows.h>

#include <string_view>

#include "platform/usage_switch.h"

namespace startoffset {

// The command line as typed: the program's path (quoted or not), then the
// arguments; "/?" (or it quoted) must be all of them, blanks and tabs
// around it aside.
bool platform_usage_switch_given(std::span<const char* const> /*arguments*/) {
  const wchar_t* const line = GetCommandLineW();
  if (line == nullptr) return false;
  std::wstring_view rest = line;
  if (!rest.empty() && rest.front() == L'"') {
    const std::size_t close = rest.find(L'"', 1);
    rest.remove_prefix(close == std::wstring_view::npos ? rest.size() : close + 1);
  } else {
    const std::size_t end = rest.find_first_of(L" \t");
    rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end);
  }
  const std::size_t first = rest.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return false;
  rest.remove_prefix(first);
  rest.remove_suffix(rest.size() - 1 - rest.find_last_not_of(L" \t"));
  return rest == L"/?" || rest == L"\"/?\"";
}

}  // namespace startoffset
