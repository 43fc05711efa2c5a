// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <filesystem>

#include "support/platform_features.h"

namespace startoffset::testing {

const char* system_family() { return "posix"; }

const char* decimal_comma_locale_hint() { return "no locale with a decimal comma can be set (de_DE.UTF-8 not generated)"; }

std::optional<std::string> full_device() {
  std::error_code error;
  if (!std::filesystem::exists("/dev/full", error)) return std::nullopt;
  return "/dev/full";
}

bool has_device_files_and_symlinks() { return true; }

bool takes_long_command_lines() { return true; }

bool runtime_expands_wildcards() { return false; }

}  // namespace startoffset::testing
