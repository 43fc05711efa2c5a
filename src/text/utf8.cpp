// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "text/utf8.h"

namespace startoffset {

// Decodes one sequence: the lead byte sets the length, the first bits and the least value allowed,
// then each following byte adds six bits. E2 82 AC goes 0x2, 0x82, 0x20AC.
Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // below it the sequence is overlong
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
    value = lead & 0x1FU;
    least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    value = lead & 0x0FU;
    least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    value = lead & 0x07U;
    least = 0x10000;
  } else {
    return {};
  }
  // Checked before the loop, which would otherwise read past the end.
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80) return {};
    value = (value << 6) | (byte(i) & 0x3FU);
  }
  // C0 80 decodes to 0, below 0x80, and F4 90 80 80 to 0x110000; both are refused.
  if (value < least || value > 0x10FFFF) return {};
  return {value, length};
}

}  // namespace startoffset
