// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names between UTF-8 and UTF-16: the input as bytes, and its bytes in
// pairs as UTF-16 units. Every name the system can list converts to bytes
// that convert back to the same units; bytes that convert at all come back
// as themselves; and what a screen gets holds no lone surrogate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf16.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool has_lone_surrogate(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::u16string> wide = startoffset::utf16_from_utf8(bytes);
  if (wide) check(startoffset::utf8_from_utf16(*wide) == bytes);
  const std::u16string shown = startoffset::utf16_for_display(bytes);
  check(!has_lone_surrogate(shown));
  if (wide && !has_lone_surrogate(*wide)) check(shown == *wide);

  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  const std::optional<std::u16string> back =
      startoffset::utf16_from_utf8(startoffset::utf8_from_utf16(units));
  check(back && *back == units);
  return 0;
}
