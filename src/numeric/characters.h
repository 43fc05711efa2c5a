// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The character classes of number text, by their ASCII codes whatever the
// process's locale: leading blanks, the white space of C number syntax, and
// digits of the bases up to 16. Nothing throws.
#pragma once

#include <cstddef>
#include <string_view>

namespace startoffset {

// The white space that C number syntax skips: blank, HT, LF, VT, FF, CR.
constexpr bool is_c_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_decimal_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The value of a digit of base 16 or below: "0"-"9", then "A"-"F" and
// "a"-"f" as 10 to 15; any other character gives 16, a digit of no base up
// to 16, so that `digit_value(c) < base` tells whether c is a digit.
//   digit_value('7') -> 7, digit_value('e') -> 14, digit_value('g') -> 16
constexpr int digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 16;
}

// The number of blanks at the start of text: byte 32 only, a tab is none.
constexpr std::size_t count_leading_blanks(std::string_view text) noexcept {
  std::size_t count = 0;
  while (count < text.size() && text[count] == ' ') ++count;
  return count;
}

}  // namespace startoffset
