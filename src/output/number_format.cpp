// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "output/number_format.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "numeric/characters.h"
#include "numeric/extended.h"

namespace startoffset {

// The one conversion of a float32 to text, for the console line and for
// "startoffset.txt" alike. A console form of its own, converting into a
// 16-byte buffer and refusing texts of 15 or more characters, would give the
// same characters for every float32 value: a float32 at precision 7 needs at
// most 13 (sign, digit, ".", six digits, "e", exponent sign, two exponent
// digits), so the refusal never happens.
//
// No native floating-point operation touches the value: some processors
// (RISC-V among them) give their one positive NaN from every conversion, so
// a native widening would drop a NaN's sign. A NaN's text comes from its
// bits, and every other value is widened to a double by the extended model,
// which is exact.
std::string float32_to_text(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  if ((bits & 0x7FFFFFFFU) > 0x7F800000U) return (bits >> 31) != 0 ? "-nan" : " nan";
  // The blank, then room for the longest conversion and more.
  char text[1 + 15];
  text[0] = ' ';
  const double wide = Extended::from_float32(value).to_double();
  const auto [end, error] = std::to_chars(text + 1, text + sizeof text, wide,
                                          std::chars_format::general, float32_precision);
  if (error != std::errc{}) return {};  // no float32 needs more room
  const char* first = text[1] == '-' ? text + 1 : text;
  const char* last = end[-1] == '.' ? end - 1 : end;
  return {first, static_cast<std::size_t>(last - first)};
}

std::string trim_leading_blanks(std::string text) {
  text.erase(0, count_leading_blanks(text));
  return text;
}

}  // namespace startoffset
