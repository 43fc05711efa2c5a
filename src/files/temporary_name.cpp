// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/temporary_name.h"

#include <algorithm>

#include "files/name_lookup.h"

namespace startoffset {

// Makes and recognises the names of new files that stand beside their target; both functions must
// keep to one layout, or leftovers go unrecognised.
std::optional<std::string> temporary_name(const FileCalls& calls, const std::string& target) {
  unsigned char bits[8];
  if (!calls.random(bits, sizeof bits)) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::string name = "." + target + ".";
  for (const unsigned char byte : bits) {
    // High half first and zeros kept: byte 0x0f gives "0f", so eight bytes fill exactly 16 digits.
    name += digits[byte >> 4];
    name += digits[byte & 15];
  }
  name += ".tmp";
  return name;
}

bool is_temporary_of(std::string_view entry, std::string_view target, bool any_case) {
  constexpr std::string_view end = ".tmp";
  constexpr std::size_t digits = 16;
  // For target "a.txt" the size must be 5 + 2 + 16 + 4 = 27; tested first, it keeps front and the
  // index within the entry.
  if (entry.size() != target.size() + 2 + digits + end.size() || entry.front() != '.' ||
      !entry.ends_with(end) || entry[1 + target.size()] != '.') {
    return false;
  }
  const std::string_view spelled = entry.substr(1, target.size());
  if (any_case ? !equal_ignoring_ascii_case(spelled, target) : spelled != target) return false;
  const std::string_view random = entry.substr(2 + target.size(), digits);
  // Uppercase digits are refused even with any_case, which loosens only the target's spelling.
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace startoffset
