// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "text/utf16.h"

#include <cstddef>

#include "text/utf8.h"

namespace startoffset {
namespace {

// Converts between UTF-8 bytes and UTF-16 units in both directions. Decoding goes through
// utf8_sequence_at and the result through append_unit, so the strict conversion and the display
// one differ only in what they do with bytes or surrogates they cannot accept: the first gives up,
// the second substitutes.
constexpr char32_t replacement_character = 0xFFFD;

constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void append_unit(std::u16string& out, char32_t value) {
  if (value < 0x10000) {
    out += static_cast<char16_t>(value);
    return;
  }
  // U+1F600 leaves 0xF600 here: its top bits 0x3D give 0xD83D, its low ten bits 0x200 give 0xDE00.
  value -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (value >> 10));
  out += static_cast<char16_t>(0xDC00 + (value & 0x3FFU));
}

}  // namespace

std::optional<std::u16string> utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool after_high_surrogate = false;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence decoded = utf8_sequence_at(text, at);
    if (decoded.length == 0) return std::nullopt;
    // A pair is one character of four bytes, never two of three.
    if (after_high_surrogate && is_low_surrogate(decoded.value)) return std::nullopt;
    // Only the character just before counts, so a lone surrogate passes. A split pair let through
    // would come back from utf8_from_utf16 as four bytes, not the original six.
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
    // A high surrogate at the end, or before anything but a low one, keeps its own value and takes
    // the three-byte branch below.
    if (is_high_surrogate(value) && at + 1 < text.size() && is_low_surrogate(text[at + 1])) {
      // The increment consumes the low unit, so the loop does not encode it again.
      value = 0x10000 + ((value - 0xD800) << 10) + (text[++at] - 0xDC00U);
    }
    if (value < 0x80) {
      out += static_cast<char>(value);
    } else if (value < 0x800) {
      out += static_cast<char>(0xC0 | (value >> 6));
      out += static_cast<char>(0x80 | (value & 0x3FU));
    } else if (value < 0x10000) {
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
    const Utf8Sequence decoded = utf8_sequence_at(text, at);
    if (decoded.length == 0) {
      out += static_cast<char16_t>(replacement_character);
      // Skips one byte only, so a valid character right after a bad byte still shows; E2 82 at the
      // end gives two replacements.
      ++at;
      continue;
    }
    append_unit(out, is_surrogate(decoded.value) ? replacement_character : decoded.value);
    at += decoded.length;
  }
  return out;
}

}  // namespace startoffset
