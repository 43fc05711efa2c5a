// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A software model of the 80-bit double-extended format: sign, 15-bit
// biased exponent, 64-bit significand with an explicit integer bit.
//
// The same integer code runs on every platform, so every result is the same
// bit pattern everywhere; nothing depends on the processor's floating-point
// state. Arithmetic rounds to 64 significant bits, to nearest, ties to even,
// over the whole exponent range (subnormal results, overflow to infinity).
// NaNs: an operation with one NaN operand returns it quieted; with two, the
// one with the larger raw significand, quieted (the one with the sign bit
// clear on a tie). Invalid operations give the default NaN
// FFFF C000000000000000. Nothing throws or allocates.
//
// Examples (sign/exponent word, significand):
//   from_float32(1.0f)              -> 3FFF 8000000000000000
//   from_int32(0) / from_int32(0)   -> FFFF C000000000000000 (default NaN)
//   from_int32(1) / -0.0            -> FFFF 8000000000000000 (-infinity)
//   floor(-0.25)                    -> BFFF 8000000000000000 (-1)
//   (1 + 2^-64).to_float32()        -> 3F800000
//   default NaN .to_float32()       -> FFC00000
//   from_double(3e9).to_int32()     -> -2147483648 (integer indefinite)
#pragma once

#include <cstdint>

namespace startoffset {

struct Extended {
  std::uint16_t sign_exp = 0;  // bit 15 the sign, bits 14..0 the biased exponent
  std::uint64_t sig = 0;       // bit 63 the explicit integer bit

  static constexpr int exp_bias = 16383;
  static constexpr std::uint16_t exp_max = 0x7FFF;          // infinities and NaNs
  static constexpr std::uint64_t integer_bit = 1ULL << 63;  // J
  static constexpr std::uint64_t quiet_bit = 1ULL << 62;    // set in a quiet NaN

  static Extended from_float32(float value) noexcept;       // exact; a signalling NaN is quieted
  static Extended from_double(double value) noexcept;       // exact; a signalling NaN is quieted
  static Extended from_int32(std::int32_t value) noexcept;  // exact
  static Extended from_int64(std::int64_t value) noexcept;  // exact

  float to_float32() const noexcept;  // nearest, ties to even; NaNs keep their sign, become quiet
  double to_double() const noexcept;  // nearest, ties to even; NaNs keep their sign, become quiet
  // Nearest, ties to even; NaN, infinity or out of range give -2147483648.
  std::int32_t to_int32() const noexcept;

  bool is_nan() const noexcept;
  bool sign() const noexcept { return (sign_exp & 0x8000U) != 0; }
  int exp() const noexcept { return sign_exp & exp_max; }  // the biased exponent field

  friend bool operator==(const Extended&, const Extended&) = default;
};

// The x87 "real indefinite": the result of 0/0, inf-inf, 0*inf and inf/inf.
inline constexpr Extended default_nan{0xFFFF, 0xC000000000000000ULL};
// The x87 "integer indefinite": NaN, infinity or out-of-range to int32.
inline constexpr std::int32_t int32_indefinite = INT32_MIN;

Extended operator+(Extended a, Extended b) noexcept;
Extended operator-(Extended a, Extended b) noexcept;  // a NaN operand keeps its sign
Extended operator*(Extended a, Extended b) noexcept;
Extended operator/(Extended a, Extended b) noexcept;  // x/0 for nonzero x: signed infinity
Extended operator-(Extended a) noexcept;              // flips the sign, of a NaN too
// Rounds toward minus infinity to an integral value; keeps infinities, NaNs
// (quieted) and -0.0; a value between -1 and 0 becomes -1.
Extended floor(Extended a) noexcept;

}  // namespace startoffset
