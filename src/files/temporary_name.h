// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The names of the new files that replace a file whole:
// ".NAME.RANDOM.tmp" beside NAME, 64 random bits from the system in 16
// lowercase hexadecimal digits. One rule, both for making them and for
// telling the leftovers of a run that stopped.
#pragma once

#include <cstdint>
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

// A new file that a run made for a name, with the file system's time of
// it as it was made: the file system's own clock at that moment.
struct NewFileMade {
  std::string temporary;
  std::int64_t modified = 0;
};

}  // namespace startoffset
