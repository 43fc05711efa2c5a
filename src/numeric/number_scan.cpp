// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The scanners of C number syntax. Lexing, the sign, the special words, the
// hexadecimal form and decimal integers times powers of ten below 2^128 are
// exact integer code that ends in round_to_format (numeric/rounding.h),
// where bits are rounded away. Every other decimal number goes to
// std::from_chars in a canonical form (significant digits, "e", exponent)
// built in a fixed buffer, so that the D-as-E reading needs no copy of the
// caller's text and a text of any length fits.
//
// Why the integer path: from_chars may take a hardware shortcut for
// m * 10^k (m < 2^53, k <= 22) that rounds twice when the x87 runs with a
// 64-bit significand, as the tool's numeric environment sets it.
#include "numeric/number_scan.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

#include "numeric/characters.h"
#include "numeric/rounding.h"
#include "numeric/u128.h"

namespace startoffset::c_syntax {
namespace {

constexpr std::uint64_t sign_bit = 1ULL << 63;
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000ULL;
constexpr std::uint64_t nan_bits = 0xFFF8000000000000ULL;  // quiet, sign bit set

constexpr std::int64_t exponent_limit = 1 << 30;  // far beyond any finite nonzero double

// Significant decimal digits that decide the rounding: a midpoint between two
// doubles has at most 767 of them, so keeping 800 and one sticky digit for
// the rest gives the same nearest double as all of them.
constexpr int kept_decimal_digits = 800;
// Hexadecimal digits kept: 16 fill 64 bits, more than the 53 + guard needed.
constexpr int kept_hex_digits = 16;

char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::int64_t saturating_exponent(std::int64_t value, int digit) {
  return value >= exponent_limit ? exponent_limit : value * 10 + digit;
}

std::int64_t clamp_exponent(std::int64_t value) {
  if (value > exponent_limit) return exponent_limit;
  if (value < -exponent_limit) return -exponent_limit;
  return value;
}

// The caller's text as the scan reads it: characters past the end read as
// '\0', which never continues a number, and D/d read as E/e when asked.
class ScannedText {
 public:
  ScannedText(std::string_view text, LetterD letter_d) : text_(text), letter_d_(letter_d) {}
  char operator[](std::size_t index) const {
    if (index >= text_.size()) return '\0';
    const char c = text_[index];
    if (letter_d_ == LetterD::as_e && (c == 'D' || c == 'd')) return static_cast<char>(c + 1);
    return c;
  }
  std::size_t size() const { return text_.size(); }

  // The index of the first character that is no white space.
  std::size_t skip_space() const {
    std::size_t i = 0;
    while (i < size() && is_c_space(text_[i])) ++i;
    return i;
  }

 private:
  std::string_view text_;
  LetterD letter_d_;
};

bool word_at(const ScannedText& text, std::size_t index, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (to_lower(text[index + i]) != word[i]) return false;
  }
  return true;
}

// sig * 2^exp (any exponent) as the bits of the nearest double, ties to
// even, sign bit clear.
std::uint64_t nearest_double_bits(U128 sig, std::int64_t exp) {
  // The exponents of the callers stay within +-(2^30 + 128).
  return double_bits(
      round_to_format(false, static_cast<std::int32_t>(exp + 127), sig, double_format));
}

// A decimal number's significant digits and scale: value = digits * 10^scale.
struct Decimal {
  char digits[kept_decimal_digits + 1];  // ASCII, no leading zero; room for a sticky digit
  int count = 0;
  bool sticky = false;  // a nonzero digit beyond those kept
  std::int64_t scale = 0;

  void add_integer_digit(char c) {
    if (count == 0 && c == '0') return;
    if (count < kept_decimal_digits) {
      digits[count++] = c;
    } else {
      sticky |= c != '0';
      ++scale;
    }
  }
  void add_fraction_digit(char c) {
    if (count == 0 && c == '0') {
      --scale;
    } else if (count < kept_decimal_digits) {
      digits[count++] = c;
      --scale;
    } else {
      sticky |= c != '0';
    }
  }
};

// The signed decimal exponent after the exponent letter at text[i], saturated;
// i moves past it. Without a digit the letter is not part of the number: i
// stays and the exponent is 0 ("1e+" reads as 1).
std::int64_t lex_exponent(const ScannedText& text, std::size_t& i) {
  std::size_t j = i + 1;
  const bool negative = text[j] == '-';
  if (text[j] == '-' || text[j] == '+') ++j;
  if (!is_decimal_digit(text[j])) return 0;
  std::int64_t exponent = 0;
  for (; is_decimal_digit(text[j]); ++j) exponent = saturating_exponent(exponent, text[j] - '0');
  i = j;
  return negative ? -exponent : exponent;
}

// Decimal digits from index; the end index, or index itself when the text
// there has no digit in its mantissa.
std::size_t lex_decimal(const ScannedText& text, std::size_t index, Decimal& number) {
  std::size_t i = index;
  bool any_digit = false;
  for (; is_decimal_digit(text[i]); ++i) {
    number.add_integer_digit(text[i]);
    any_digit = true;
  }
  if (text[i] == '.') {
    for (++i; is_decimal_digit(text[i]); ++i) {
      number.add_fraction_digit(text[i]);
      any_digit = true;
    }
  }
  if (!any_digit) return index;
  if (text[i] == 'e' || text[i] == 'E') {
    number.scale = clamp_exponent(number.scale + lex_exponent(text, i));
  }
  return i;
}

// Largest and smallest decimal exponent of a leading digit that can round to
// a finite nonzero double: 1.8e308 and 2.5e-324 lie just beyond them.
constexpr std::int64_t decimal_exp_max = 308;
constexpr std::int64_t decimal_exp_min = -324;

std::uint64_t decimal_bits(Decimal& number) {
  if (number.count == 0) return 0;
  const std::int64_t leading_exp = number.scale + number.count - 1;
  if (leading_exp > decimal_exp_max) return infinity_bits;
  if (leading_exp < decimal_exp_min) return 0;
  if (!number.sticky && number.count <= 19 && number.scale >= 0) {
    std::uint64_t sig = 0;  // at most 19 digits: below 10^19 < 2^64
    for (int i = 0; i < number.count; ++i) sig = sig * 10 + (number.digits[i] - '0');
    U128 value{0, sig};
    bool fits = true;
    for (std::int64_t i = 0; i < number.scale && fits; ++i) fits = multiply_in_place(value, 10);
    if (fits) return nearest_double_bits(value, 0);
  }
  // Canonical form: the digits, a sticky "1", "e", the scale.
  char buffer[kept_decimal_digits + 1 + 2 + std::numeric_limits<std::int64_t>::digits10 + 1];
  char* end = buffer;
  for (int i = 0; i < number.count; ++i) *end++ = number.digits[i];
  std::int64_t scale = number.scale;
  if (number.sticky) {
    *end++ = '1';
    --scale;
  }
  *end++ = 'e';
  end = std::to_chars(end, buffer + sizeof buffer, scale).ptr;
  double value = 0.0;
  const auto result = std::from_chars(buffer, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) return leading_exp >= 0 ? infinity_bits : 0;
  return std::bit_cast<std::uint64_t>(value);
}

// The hexadecimal form after "0x"; the end index, or index when no
// hexadecimal digit follows.
std::size_t lex_hex(const ScannedText& text, std::size_t index, std::uint64_t& bits) {
  std::uint64_t sig = 0;
  int count = 0;
  bool sticky = false;
  std::int64_t exp = 0;  // value = sig * 2^exp
  bool any_digit = false;
  std::size_t i = index;
  for (int v; (v = digit_value(text[i])) < 16; ++i) {
    any_digit = true;
    if (count == 0 && v == 0) continue;
    if (count < kept_hex_digits) {
      sig = sig * 16 + static_cast<std::uint64_t>(v);
      ++count;
    } else {
      sticky |= v != 0;
      exp += 4;
    }
  }
  if (text[i] == '.') {
    for (int v; (v = digit_value(text[++i])) < 16;) {
      any_digit = true;
      if (count == 0 && v == 0) {
        exp -= 4;
      } else if (count < kept_hex_digits) {
        sig = sig * 16 + static_cast<std::uint64_t>(v);
        ++count;
        exp -= 4;
      } else {
        sticky |= v != 0;
      }
    }
  }
  if (!any_digit) return index;
  if (text[i] == 'p' || text[i] == 'P') exp = clamp_exponent(exp + lex_exponent(text, i));
  exp = clamp_exponent(exp);
  // sig * 2^exp plus less than one unit of sig's last bit when sticky.
  bits = sig == 0 ? 0 : nearest_double_bits({sig, sticky ? 1U : 0U}, exp - 64);
  return i;
}

// "(" letters, digits, "_" ")" at index: the index after it, or index.
std::size_t skip_nan_payload(const ScannedText& text, std::size_t index) {
  if (text[index] != '(') return index;
  std::size_t i = index + 1;
  for (char c;
       (c = text[i]) == '_' || is_decimal_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'z');) {
    ++i;
  }
  return text[i] == ')' ? i + 1 : index;
}

template <class U>
Scan<U> scan_unsigned(std::string_view view) {
  const ScannedText text(view, LetterD::as_is);
  std::size_t i = text.skip_space();
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  if (!is_decimal_digit(text[i])) return {0, 0};
  constexpr U max = std::numeric_limits<U>::max();
  U magnitude = 0;
  bool above_max = false;
  for (; is_decimal_digit(text[i]); ++i) {
    const U digit = static_cast<U>(text[i] - '0');
    if (magnitude > (max - digit) / 10) above_max = true;
    if (!above_max) magnitude = static_cast<U>(magnitude * 10 + digit);
  }
  if (above_max) return {max, i};
  return {negative ? static_cast<U>(U{0} - magnitude) : magnitude, i};
}

}  // namespace

Scan<double> scan_double(std::string_view view, LetterD letter_d) noexcept {
  const ScannedText text(view, letter_d);
  const std::size_t start = text.skip_space();
  std::size_t i = start;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  const std::uint64_t sign = negative ? sign_bit : 0;

  std::uint64_t bits = 0;
  std::size_t end;  // where the number ends: set by every branch below
  if (word_at(text, i, "inf")) {
    bits = infinity_bits | sign;
    end = i + (word_at(text, i, "infinity") ? 8 : 3);
  } else if (word_at(text, i, "nan")) {
    bits = nan_bits;
    end = skip_nan_payload(text, i + 3);
  } else if (text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    end = lex_hex(text, i + 2, bits);
    if (end == i + 2) end = i + 1;  // no hexadecimal digit: the "0" alone
    bits |= sign;
  } else {
    Decimal number;
    end = lex_decimal(text, i, number);
    bits = decimal_bits(number) | sign;
  }
  if (end == i) {
    // No number: the zero takes the sign of a "-" that has something after it.
    const bool minus_zero = text[start] == '-' && start + 1 < text.size();
    return {minus_zero ? -0.0 : 0.0, 0};
  }
  return {std::bit_cast<double>(bits), end};
}

Scan<std::uint32_t> scan_uint32(std::string_view view) noexcept {
  return scan_unsigned<std::uint32_t>(view);
}
Scan<std::uint64_t> scan_uint64(std::string_view view) noexcept {
  return scan_unsigned<std::uint64_t>(view);
}

}  // namespace startoffset::c_syntax
