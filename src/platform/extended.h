// A software model of the 80-bit double-extended format: sign, 15-bit
// biased exponent, 64-bit significand with an explicit integer bit.
//
// The same integer code runs on every platform, so every result is the same
// bit pattern everywhere. Arithmetic rounds to 64 significant bits, to
// nearest, ties to even, over the whole exponent range. NaNs: an operation
// with one NaN operand returns it quieted; with two, the one with the larger
// raw significand, quieted (the one with the sign bit clear on a tie).
// Invalid operations give the default NaN FFFF C000000000000000.
#pragma once

#include <cstdint>

namespace startoffset {

struct Extended {
  std::uint16_t sign_exp = 0;  // bit 15 the sign, bits 14..0 the biased exponent
  std::uint64_t sig = 0;       // bit 63 the explicit integer bit

  static Extended from_float32(float value);   // exact; a signalling NaN is quieted
  static Extended from_double(double value);   // exact; a signalling NaN is quieted
  static Extended from_int32(std::int32_t value);  // exact
  static Extended from_int64(std::int64_t value);  // exact

  float to_float32() const;    // nearest, ties to even; NaNs keep their sign, become quiet
  double to_double() const;    // nearest, ties to even; NaNs keep their sign, become quiet
  // Nearest, ties to even; NaN, infinity or out of range give -2147483648.
  std::int32_t to_int32() const;

  bool is_nan() const;
  bool sign() const { return (sign_exp & 0x8000U) != 0; }

  friend bool operator==(const Extended&, const Extended&) = default;
};

Extended operator+(Extended a, Extended b);
Extended operator-(Extended a, Extended b);
Extended operator*(Extended a, Extended b);
Extended operator/(Extended a, Extended b);
Extended operator-(Extended a);  // flips the sign, of a NaN too
// Rounds toward minus infinity to an integral value; keeps infinities, NaNs
// (quieted) and -0.0; a value between -1 and 0 becomes -1.
Extended floor(Extended a);

}  // namespace startoffset
