// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The names of the new files that replace a file whole:
// ".NAME.RANDOM.tmp" beside NAME, 64 random bits from the system in 16
// lowercase hexadecimal digits. One rule, both for making them and for
// telling the leftovers of a run that stopped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_calls.h"

namespace startoffset {

// A new name beside `target`; nothing when the system gives no random bits.
std::optional<std::string> temporary_name(const FileCalls& calls, const std::string& target);

// Whether `entry` is a new file's name for `target` as temporary_name
// makes them (the target's spelling whatever its case, with `any_case`).
bool is_temporary_of(std::string_view entry, std::string_view target, bool any_case);

// A new file that a run made for a name: its own name and the target it
// replaces, both in the name's directory. Its time of the last write is
// the file system's own clock when the run wrote it.
struct NewFileMade {
  std::string temporary;
  std::string target;
};

}  // namespace startoffset
