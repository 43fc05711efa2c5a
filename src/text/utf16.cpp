// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "text/utf16.h"

#include <cstddef>

namespace startoffset {
namespace {

// Turns UTF-8 bytes into UTF-16 units and back, with a lone surrogate passing through as three
// bytes. Both conversions from bytes walk the text with decode_one and hand each value to
// append_unit; the strict one gives up at the first bad sequence, the display one marks it and
// goes on. The way back joins surrogate pairs itself and refuses nothing.
constexpr char32_t replacement_character = 0xFFFD;

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One character (or lone surrogate) read from the front of the bytes.
struct Decoded {
  char32_t value = 0;
  std::size_t length = 0;  // 0: the bytes there begin no sequence
};

// The sequence at `at`, in the generalised form: the shortest encoding of
// a number up to U+10FFFF, surrogates included.
Decoded decode_one(std::string_view text, std::size_t at) {
  // Where char is signed, a byte from 0x80 up would be negative and pass the one-byte test below.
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
  // Checked before any later byte is read; callers keep `at` below the size, so the subtraction
  // cannot wrap.
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80) return {};
    value = (value << 6) | (byte(i) & 0x3FU);
  }
  // C0 80 decodes to 0, below 0x80, and F4 90 80 80 to 0x110000: both are refused.
  if (value < least || value > 0x10FFFF) return {};
  return {value, length};
}

void append_unit(std::u16string& out, char32_t value) {
  if (value < 0x10000) {
    out += static_cast<char16_t>(value);
    return;
  }
  // Leaves at most 20 bits, ten for each half: U+1F600 becomes 0xF600, then D83D and DE00.
  value -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (value >> 10));
  out += static_cast<char16_t>(0xDC00 + (value & 0x3FFU));
}

}  // namespace

std::optional<std::u16string> utf16_from_utf8(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: no sequence gives more units than it has bytes.
  out.reserve(text.size());
  bool after_high_surrogate = false;
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = decode_one(text, at);
    if (decoded.length == 0) return std::nullopt;
    // A pair is one character of four bytes, never two of three.
    if (after_high_surrogate && is_low_surrogate(decoded.value)) return std::nullopt;
    // Set anew for each character, so only a high half directly before a low one is refused;
    // otherwise ED A0 BD ED B8 80 and F0 9F 98 80 would give the same units.
    after_high_surrogate = is_high_surrogate(decoded.value);
    append_unit(out, decoded.value);
    at += decoded.length;
  }
  return out;
}

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t value = text[at];
    if (is_high_surrogate(value) && at + 1 < text.size() && is_low_surrogate(text[at + 1])) {
      // The increment takes the low half, so the loop does not encode it again.
      value = 0x10000 + ((value - 0xD800) << 10) + (text[++at] - 0xDC00U);
    }
    if (value < 0x80) {
      out += static_cast<char>(value);
    } else if (value < 0x800) {
      out += static_cast<char>(0xC0 | (value >> 6));
      out += static_cast<char>(0x80 | (value & 0x3FU));
    } else if (value < 0x10000) {
      // An unpaired surrogate lands here too: D83D becomes ED A0 BD.
      out += static_cast<char>(0xE0 | (value >> 12));
      out += static_cast<char>(0x80 | ((value >> 6) & 0x3FU));
      out += static_cast<char>(0x80 | (value & 0x3FU));
    } else {
      out += static_cast<char>(0xF0 | (value >> 18));
      out += static_cast<char>(0x80 | ((value >> 12) & 0x3FU));
      out += static_cast<char>(0x80 | ((value >> 6) & 0x3FU));
      out += static_cast<char>(0x80 | (value & 0x3FU));
    }
  }
  return out;
}

std::u16string utf16_for_display(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = decode_one(text, at);
    if (decoded.length == 0) {
      out += static_cast<char16_t>(replacement_character);
      // Steps one byte only, so a good character after a broken sequence survives: E2 82 41 shows
      // two marks, then "A".
      ++at;
      continue;
    }
    append_unit(out, is_surrogate(decoded.value) ? replacement_character : decoded.value);
    at += decoded.length;
  }
  return out;
}

}  // namespace startoffset
