// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The numeric text conversions. Decimal text goes to the scanners of C
// number syntax (numeric/number_scan.h); every rounding between number
// formats goes through the extended-format model, so no step depends on the
// processor's floating-point state.
#include "input/numeric_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "numeric/characters.h"
#include "numeric/extended.h"
#include "numeric/number_scan.h"

namespace startoffset {
namespace {

// The length limits of token_to_float32's integer routes: up to 9 characters
// the int32 route, up to 18 the int64 route (18 decimal digits are below
// 2^63 = 9223372036854775808, so such a token's value fits).
constexpr std::size_t int32_route_max_length = 9;
constexpr std::size_t int64_route_max_length = 18;

std::string_view drop_leading_blanks(std::string_view text) {
  return text.substr(count_leading_blanks(text));
}

struct Prefixed {
  std::string_view digits;
  int base;
};

// The base and digits of a base-prefixed integer, or nothing when rest is not
// one: it needs at least two characters, the first "&".
std::optional<Prefixed> base_prefix(std::string_view rest) {
  if (rest.size() < 2 || rest[0] != '&') return std::nullopt;
  switch (rest[1]) {
    case 'H':
    case 'h':
      return Prefixed{rest.substr(2), 16};
    case 'O':
    case 'o':
      return Prefixed{rest.substr(2), 8};
    case 'B':
    case 'b':
      return Prefixed{rest.substr(2), 2};
    default:
      return Prefixed{rest.substr(1), 8};
  }
}

float scan_double_to_float32(std::string_view text) {
  return Extended::from_double(c_syntax::scan_double(text).value).to_float32();
}

}  // namespace

std::uint64_t radix_value(std::string_view digits, int base, int width) noexcept {
  // A width of 0 or less keeps no bit; 64 or more keeps all 64.
  if (width <= 0) return 0;
  const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  std::uint64_t value = 0;
  for (const char c : digits) {
    // digit_value gives 16 for a character that is no digit: with a base
    // above 16 that must still end the number.
    const int digit = digit_value(c);
    if (digit >= base || digit >= 16) break;
    value = (value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit)) & mask;
  }
  return value;
}

std::int32_t text_to_int32(std::string_view text) noexcept {
  const std::string_view rest = drop_leading_blanks(text);
  if (const auto prefixed = base_prefix(rest)) {
    return static_cast<std::int32_t>(radix_value(prefixed->digits, prefixed->base, 32));
  }
  return static_cast<std::int32_t>(c_syntax::scan_uint32(rest).value);
}

std::int64_t text_to_int64(std::string_view text) noexcept {
  const std::string_view rest = drop_leading_blanks(text);
  if (const auto prefixed = base_prefix(rest)) {
    return static_cast<std::int64_t>(radix_value(prefixed->digits, prefixed->base, 64));
  }
  return static_cast<std::int64_t>(c_syntax::scan_uint64(rest).value);
}

double text_to_double(std::string_view text) noexcept {
  const std::string_view rest = drop_leading_blanks(text);
  if (rest.empty()) return 0.0;
  if (const auto prefixed = base_prefix(rest)) {
    const auto value = static_cast<std::int64_t>(radix_value(prefixed->digits, prefixed->base, 64));
    return Extended::from_int64(value).to_double();
  }
  // The scan reads every D as E and every d as e, as on a copy of the text
  // with them replaced; no copy is made, so a text of any length needs no
  // memory.
  return c_syntax::scan_double(rest, c_syntax::LetterD::as_e).value;
}

std::size_t number_length(std::string_view text) noexcept {
  const std::size_t blanks = count_leading_blanks(text);
  const std::string_view rest = text.substr(blanks);
  if (rest.empty()) return 0;
  if (const auto prefixed = base_prefix(rest)) {
    std::size_t digits = 0;
    while (digits < prefixed->digits.size() &&
           digit_value(prefixed->digits[digits]) < prefixed->base) {
      ++digits;
    }
    if (digits == 0) return 0;
    return blanks + (rest.size() - prefixed->digits.size()) + digits;
  }
  const std::size_t length = c_syntax::scan_double(rest, c_syntax::LetterD::as_e).length;
  return length == 0 ? 0 : blanks + length;
}

std::int32_t token_to_int32(std::string_view token, bool fractional) noexcept {
  if (fractional) return Extended::from_double(text_to_double(token)).to_int32();
  return text_to_int32(token);
}

float token_to_float32(std::string_view token, bool fractional) noexcept {
  const std::size_t n = token.size();
  if (fractional) return scan_double_to_float32(token);
  if (n <= int32_route_max_length) return Extended::from_int32(text_to_int32(token)).to_float32();
  if (n <= int64_route_max_length || token[0] == '&') {
    return Extended::from_int64(text_to_int64(token)).to_float32();
  }
  return scan_double_to_float32(token);
}

}  // namespace startoffset
