// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Rounding an exact binary value to a format of fewer bits: the one place
// where bits are rounded away, for the extended model (its arithmetic, its
// stores to float32, double and int32, its floor) and for the number
// scanners (text to double) alike.
//
// A value is sign, sig * 2^(exp - 127) with a 128-bit sig of any alignment;
// every bit that a computation lost below sig's last bit must already be
// jammed into it (shift_right_jam), so that sig tells whether the value was
// exact. Nothing throws, allocates or depends on the processor's
// floating-point state.
//   round_to_format(false, 127, {0, 3}, double_format)   -> {false, 1, 0xC000000000000000}
//   double_bits of that                                   -> 0x4008000000000000 (3.0)
#pragma once

#include <cstdint>

#include "numeric/u128.h"

namespace startoffset {

enum class Rounding {
  nearest_even,
  down,  // toward minus infinity
};

// A target format: its precision in bits (at most 64) and the exponent of
// its least normal number, 1.0 * 2^min_exp (below it results are
// subnormal). The largest exponent is no part of it: the rounded exponent
// is returned as it is, and the packer of the format turns one beyond its
// range into an overflow.
struct Format {
  int precision;
  std::int32_t min_exp;
};
inline constexpr Format float32_format{24, -126};
inline constexpr Format double_format{53, -1022};

// A rounded value: sig * 2^(exp - 63). sig has bit 63 set when normal; at
// exp == min_exp it may be smaller (subnormal), and 0 is a zero. Only the
// top `precision` bits of sig can be set.
struct Rounded {
  bool sign;
  std::int32_t exp;
  std::uint64_t sig;
};

// sign, sig * 2^(exp - 127) rounded to the format. A carry out of the top
// bit moves into exp, which may then exceed the format's range.
Rounded round_to_format(bool sign, std::int32_t exp, U128 sig, Format format,
                        Rounding rounding = Rounding::nearest_even) noexcept;

// The IEEE encodings of a value rounded to float32_format or double_format:
// sign, biased exponent and fraction; an exponent beyond the format's
// largest finite one gives the infinity of the sign.
//   float32_bits({true, 128, 1ULL << 63})    -> 0xFF800000 (-infinity)
//   double_bits({false, -1022, 1ULL << 11})   -> 0x0000000000000001 (2^-1074)
std::uint32_t float32_bits(Rounded r) noexcept;
std::uint64_t double_bits(Rounded r) noexcept;

}  // namespace startoffset
