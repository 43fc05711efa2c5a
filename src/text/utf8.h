// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The one reader of UTF-8 sequences that the programs share: the
// conversions for Windows (text/utf16.h), the rows' JSON strings and the
// text made safe for a terminal (batch/row_format.h) all read bytes as
// characters through it.
#pragma once

#include <cstddef>
#include <string_view>

namespace startoffset {

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One character read from the bytes: its number and the bytes it takes.
struct Utf8Sequence {
  char32_t value = 0;
  std::size_t length = 0;  // 0: the bytes there begin no sequence
};

// The sequence that begins at `at` (less than text.size()), in the
// generalised form of UTF-8 that holds a surrogate as the three bytes its
// number would take: the shortest encoding of a number up to U+10FFFF.
// Nothing (length 0) for a byte that begins no sequence, a sequence cut
// short, an overlong one or a number above U+10FFFF. In UTF-8 proper a
// sequence is also no surrogate (valid_utf8_length).
Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at);

// The length of the valid UTF-8 sequence (no surrogate) at `at`, or 0.
inline std::size_t valid_utf8_length(std::string_view text, std::size_t at) {
  const Utf8Sequence sequence = utf8_sequence_at(text, at);
  return is_surrogate(sequence.value) ? 0 : sequence.length;
}

}  // namespace startoffset
