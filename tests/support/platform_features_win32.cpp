// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/platform_features.h"

namespace startoffset::testing {

const char* system_family() { return "windows"; }

const char* decimal_comma_locale_hint() { return "no locale with a decimal comma can be set"; }

std::optional<std::string> full_device() { return std::nullopt; }

// No device files, and no symbolic links without privileges.
bool has_device_files_and_symlinks() { return false; }

bool takes_long_command_lines() { return false; }

bool runtime_expands_wildcards() { return true; }

// Handles are not listed as descriptors.
std::optional<std::size_t> open_descriptors() { return std::nullopt; }
std::optional<std::size_t> open_descriptors_of_this_thread() { return std::nullopt; }

}  // namespace startoffset::testing
