// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Our own scanners of C number syntax: text to double as C's strtod reads it,
// and decimal text to a 32-bit or 64-bit unsigned integer as strtoul and
// strtoull read it (base 10), in the "C" locale whatever the process's
// locale is, with the same results on every platform.
//
// A text is a view with an explicit length; nothing beyond it is read and no
// terminator is needed. Each scan skips leading white space (blank, tab, line
// feed, vertical tab, form feed, carriage return), takes the longest prefix
// that forms a number and reports how many characters that was (white space
// included), or 0 when the text holds no number. Nothing throws, allocates or
// depends on the processor's floating-point state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace startoffset::c_syntax {

template <class T>
struct Scan {
  T value;
  std::size_t length;  // characters consumed; 0 when the text holds no number
};

// How the double scan sees the letters D and d.
enum class LetterD {
  as_is,  // D and d are plain letters (hexadecimal digits in the 0x form)
  as_e,   // D reads as E and d as e everywhere, as on a copy with them replaced
};

// An optional sign, then a decimal number (digits with an optional "." and
// fraction, an optional exponent "E"/"e" with optional sign and digits), the
// hexadecimal form ("0x"/"0X", hexadecimal digits with an optional point,
// an optional binary exponent "p"/"P"), inf, infinity or nan in any case.
// The result is the double nearest to the exact value, ties to even;
// overflow gives an infinity, underflow a subnormal or a zero of the sign.
//   scan_double("  12abc")   -> {12, 4}
//   scan_double("1e")        -> {1, 1}      the "e" without digits is not taken
//   scan_double("0x1.8p1")   -> {3, 7}
//   scan_double("0x")        -> {0, 1}      the "0" alone
//   scan_double("-InFinity") -> {-inf, 9}
//   scan_double("1e-400")    -> {+0.0, 6},  scan_double("-1e-400") -> {-0.0, 7}
//   scan_double("1.5D2", LetterD::as_e) -> {150, 5}
//   scan_double("0x1d", LetterD::as_e)  -> {30, 4}
// A text without a number gives +0.0, or -0.0 when after the white space it
// begins with "-" and at least one more character follows:
//   scan_double("-") -> {+0.0, 0},  scan_double("-x") -> {-0.0, 0},
//   scan_double("x") -> {+0.0, 0}
// nan in any case and with any sign gives the NaN with bits FFF8000000000000.
// A "(" right after it starts a payload: when letters, digits and "_" follow,
// closed by ")", the payload is consumed too; the value is the same NaN.
//   scan_double("nan(1x_)") -> {FFF8000000000000, 8}
//   scan_double("nan(")     -> {FFF8000000000000, 3}
Scan<double> scan_double(std::string_view view, LetterD letter_d = LetterD::as_is) noexcept;

// Base 10 with a 32-bit (scan_uint32) or 64-bit (scan_uint64) unsigned
// result: an optional "+" or "-", then decimal digits. Without "-" a
// magnitude above the maximum gives the maximum; with "-" a magnitude up to
// the maximum is negated modulo 2^width, and a larger one also gives the
// maximum.
//   scan_uint32("  42x")       -> {42, 4}
//   scan_uint32("-7")          -> {4294967289, 2}
//   scan_uint32("4294967296")  -> {4294967295, 10}
//   scan_uint32("-4294967296") -> {4294967295, 11}
//   scan_uint32("+")           -> {0, 0}
//   scan_uint64("-1")          -> {18446744073709551615, 2}
Scan<std::uint32_t> scan_uint32(std::string_view view) noexcept;
Scan<std::uint64_t> scan_uint64(std::string_view view) noexcept;

}  // namespace startoffset::c_syntax
