// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <unistd.h>

#include <filesystem>

#include "support/platform_features.h"

namespace startoffset::testing {

// Five of these answers are constants; full_device() looks for the device file, and the two
// descriptor counts walk a /proc directory through one helper, afresh at each call.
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

namespace {

// The entries of a /proc listing of descriptors, less the one that lists it.
std::optional<std::size_t> descriptors_in(const std::string& listing) {
  std::error_code error;
  std::size_t count = 0;
  // The open iterator holds a descriptor itself, so entries 0, 1, 2 and 3 mean an answer of 3.
  for (std::filesystem::directory_iterator entry(listing, error), end; !error && entry != end;
       entry.increment(error)) {
    ++count;
  }
  // A listing that cannot be opened leaves count at 0, where count - 1 would wrap around.
  if (error || count == 0) return std::nullopt;
  return count - 1;
}

}  // namespace

std::optional<std::size_t> open_descriptors() { return descriptors_in("/proc/self/fd"); }

std::optional<std::size_t> open_descriptors_of_this_thread() {
  // The directories under task are named by kernel thread id, not by pthread_t.
  return descriptors_in("/proc/self/task/" + std::to_string(::gettid()) + "/fd");
}

}  // namespace startoffset::testing
