// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Conversion of number text: the command-line offset and the items of the
// parameter files become double, int32 and float32 values.
//
// Every function is pure, locale-independent, never fails, never throws or
// allocates and never reads beyond the text it is given: a text that holds no
// number yields 0. Decimal numbers always use "." as the decimal point.
//
// Base-prefixed integers, after leading blanks, in a text of at least two
// characters that begins with "&":
//   "&H" or "&h" + base-16 digits, "&O" or "&o" + base-8 digits,
//   "&B" or "&b" + base-2 digits, "&" + base-8 digits.
// Their digits are read by radix_value, so they wrap to the low bits of the
// result's width. "&" alone is no prefix; it is decimal text without a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace startoffset {

// Decimal text (C strtod rules after D/d becomes E/e) or a base-prefixed
// integer ("&H", "&O", "&B", "&" + octal digits), read as a double.
//   text_to_double("12") -> 12, text_to_double("&HFF") -> 255,
//   text_to_double("1.5D2") -> 150, text_to_double("-x") -> -0.0
// Only leading blanks (character 32) are dropped before the prefix test; the
// decimal scan skips the other white space too ("\t5" -> 5). A prefixed
// value is read as an int64 and rounded to the nearest double:
//   text_to_double("&HFFFFFFFFFFFFFFFF") -> -1,
//   text_to_double("&H0800000800000001") -> 576460786663161856
// The D/d reading applies to the whole text, hexadecimal digits too:
//   text_to_double("0x1d") -> 30
// Text without a number gives +0.0, or -0.0 after a "-" that is followed by
// something: text_to_double("-") -> +0.0, text_to_double("-&H10") -> -0.0.
// nan, any case and sign, gives the NaN with bits FFF8000000000000.
double text_to_double(std::string_view text) noexcept;

// How many characters of `text` the number that text_to_double reads takes,
// the white space before it included; 0 when the text holds no number (and
// text_to_double gives a zero for want of one).
//   number_length("2.5s") -> 3, number_length("&HFFx") -> 4, number_length("1e") -> 1,
//   number_length("\t5") -> 2, number_length("--hepl") -> 0, number_length("&H") -> 0
std::size_t number_length(std::string_view text) noexcept;

// The value of one parameter-file item for an int32 variable. A fractional
// item is read by text_to_double and rounded to the nearest int32, ties to
// even, with NaN, infinity and values beyond the int32 range giving
// -2147483648; any other item is read by text_to_int32.
//   token_to_int32("2.5", true) -> 2, token_to_int32("3000000000", false) -> -1294967296
//   token_to_int32("1e10", true) -> -2147483648, token_to_int32("&HFFFFFFFF", false) -> -1
std::int32_t token_to_int32(std::string_view token, bool fractional) noexcept;

// The value of one parameter-file item for a float32 variable. The route
// depends on the token as delivered, n being its length:
//   fractional, or n >= 19 and not beginning with "&": the C strtod of the
//     token itself (no blank dropping, no prefix, no D/d reading) rounded to
//     a double and then to a float32;
//   n <= 9: text_to_int32, rounded to float32;
//   n <= 18 or beginning with "&": text_to_int64, rounded once to float32.
//   token_to_float32("123456789", false) -> 123456792
//   token_to_float32("&HFFFFFFF", false) -> 268435456 (n = 9: the int32 route)
//   token_to_float32("576460786663161857", false) -> 576460821022900224 (one rounding)
//   token_to_float32("1.00000005960464477550", true) -> 1 (two roundings)
float token_to_float32(std::string_view token, bool fractional) noexcept;

// Leading blanks dropped, a base-prefixed integer's low 32 bits, or else the
// C strtoul (base 10, 32-bit) of the text; the 32 bits read as an int32.
//   text_to_int32("-7") -> -7, text_to_int32("3000000000") -> -1294967296,
//   text_to_int32("4294967296") -> -1, text_to_int32("-4294967296") -> -1,
//   text_to_int32("&HFFFFFFFF") -> -1, text_to_int32("&H1FFFFFFFF") -> -1,
//   text_to_int32("&17") -> 15, text_to_int32("&C12") -> 0, text_to_int32("0x1F") -> 0
std::int32_t text_to_int32(std::string_view text) noexcept;

// The same with 64 bits and the C strtoull.
//   text_to_int64("&HFFFFFFFFFFFFFFFF") -> -1, text_to_int64("-7") -> -7
std::int64_t text_to_int64(std::string_view text) noexcept;

// The digits of base 2, 8 or 16 ("0"-"9", "A"-"F", "a"-"f" for 16) from the
// start of digits up to the first other character, modulo 2^width (32 or 64).
// No sign, blank or point is accepted.
// Any base and width give a value: a digit is a character of "0"-"9",
// "A"-"F", "a"-"f" whose value is below base (so a base of 1 or less reads
// none, and one above 16 reads the same digits as 16), the value is taken
// modulo 2^width for a width of 1 to 63, is 0 for a width of 0 or less and
// keeps all 64 bits for a width of 64 or more.
//   radix_value("ff", 16, 32) -> 255, radix_value("-1", 16, 64) -> 0,
//   radix_value("1FFFFFFFF", 16, 32) -> 4294967295, radix_value("129", 8, 32) -> 10,
//   radix_value("ff", 16, 4) -> 15, radix_value("ff", 16, -1) -> 0, radix_value("7", 1, 32) -> 0
std::uint64_t radix_value(std::string_view digits, int base, int width) noexcept;

}  // namespace startoffset
