// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The double-extended model. Every operation settles NaN, infinity and zero
// operands first, then works on an exact (or exactly sticky) 128-bit
// significand and ends in round_to_format (numeric/rounding.h), where bits
// are rounded away. Conversions to float32, double and int32 and floor use
// the same rounding step with the target's precision and exponent range.
// Conversions from float32, double and integers lose nothing: they build
// the encoding directly.
#include "numeric/extended.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "numeric/rounding.h"
#include "numeric/u128.h"

namespace startoffset {
namespace {

// The formats that only the model rounds to: its own, and the grid of the
// integers (64 bits at an exponent of 63 have a unit ulp, and every value
// below 2^63 is rounded on that grid).
constexpr Format extended_format{64, 1 - Extended::exp_bias};  // 2^-16382
constexpr Format integral_format{64, 63};

Extended pack_extended(Rounded r) {
  const std::uint16_t sign = r.sign ? 0x8000 : 0;
  if (r.exp > Extended::exp_bias)
    return {static_cast<std::uint16_t>(sign | Extended::exp_max), Extended::integer_bit};
  if (r.sig == 0) return {sign, 0};
  // An integral result of floor sits on the integer grid: normalise it.
  const int room = r.exp - extended_format.min_exp;
  int shift = std::countl_zero(r.sig);
  if (shift > room) shift = room;
  const std::uint64_t sig = r.sig << shift;
  const std::int32_t exp = r.exp - shift;
  const int field = (sig & Extended::integer_bit) != 0 ? exp + Extended::exp_bias : 0;
  return {static_cast<std::uint16_t>(sign | field), sig};
}

Extended make_infinity(bool sign) {
  return {static_cast<std::uint16_t>((sign ? 0x8000 : 0) | Extended::exp_max),
          Extended::integer_bit};
}

// A normal value that the format holds exactly: sig (bit 63 set) *
// 2^(exp - 63), exp within the format's normal range.
Extended make_finite(bool sign, std::int32_t exp, std::uint64_t sig) {
  return {static_cast<std::uint16_t>((sign ? 0x8000 : 0) | (exp + Extended::exp_bias)), sig};
}

Extended make_zero(bool sign) { return {static_cast<std::uint16_t>(sign ? 0x8000 : 0), 0}; }

bool is_infinity(Extended a) { return a.exp() == Extended::exp_max && (a.sig << 1) == 0; }

bool is_zero(Extended a) { return a.exp() == 0 && a.sig == 0; }

// Encodings the x87 refuses as operands, an invalid operation whatever the
// other operand: a nonzero exponent field without the integer bit
// (unnormals, pseudo-infinities, pseudo-NaNs). No conversion or operation
// of the model produces one. A pseudo-denormal (field 0 with the integer
// bit) is accepted with the exponent of field 1, as every subnormal.
bool is_unsupported(Extended a) { return a.exp() != 0 && (a.sig & Extended::integer_bit) == 0; }

Extended quiet(Extended a) {
  return {a.sign_exp, a.sig | Extended::integer_bit | Extended::quiet_bit};
}

// The x87 choice between NaN operands: one NaN is returned; of two, the one
// with the larger raw significand (a quiet NaN beats a signalling one, since
// bit 62 is compared before the payload), on a tie the one with the sign bit
// clear. The result is always quiet.
Extended propagate_nan(Extended a, Extended b) {
  if (!a.is_nan()) return quiet(b);
  if (!b.is_nan()) return quiet(a);
  if (a.sig != b.sig) return quiet(a.sig > b.sig ? a : b);
  return quiet(a.sign() ? b : a);
}

// The unbiased exponent of an operand's significand, sig * 2^(exp - 63);
// the subnormal encoding (field 0) has the exponent of field 1.
std::int32_t unbiased_exp(Extended a) {
  const int field = a.exp() == 0 ? 1 : a.exp();
  return field - Extended::exp_bias;
}

// Brings a finite nonzero significand to bit 63 set.
void normalise(std::uint64_t& sig, std::int32_t& exp) {
  const int shift = std::countl_zero(sig);
  sig <<= shift;
  exp -= shift;
}

Extended add_signed(Extended a, Extended b, bool negate_b) {
  if (is_unsupported(a) || is_unsupported(b)) return default_nan;
  if (a.is_nan() || b.is_nan()) return propagate_nan(a, b);
  const bool sign_a = a.sign();
  const bool sign_b = b.sign() != negate_b;
  if (is_infinity(a)) {
    if (is_infinity(b) && sign_a != sign_b) return default_nan;
    return a;
  }
  if (is_infinity(b)) return make_infinity(sign_b);
  // Finite operands, zeros included: the aligned sum is exact up to a jammed
  // sticky bit far below the rounding position. One bit of headroom (the
  // shift by 1) keeps a carry inside 128 bits.
  std::int32_t exp_a = unbiased_exp(a), exp_b = unbiased_exp(b);
  std::uint64_t sig_a = a.sig, sig_b = b.sig;
  bool sign = sign_a;
  if (exp_a < exp_b || (exp_a == exp_b && sig_a < sig_b)) {
    std::swap(exp_a, exp_b);
    std::swap(sig_a, sig_b);
    sign = sign_b;
  }
  const U128 big = shift_right_jam({sig_a, 0}, 1);
  const U128 small = shift_right_jam({sig_b, 0}, 1 + static_cast<std::int64_t>(exp_a) - exp_b);
  if (sign_a == sign_b) {
    return pack_extended(round_to_format(sign, exp_a + 1, add(big, small), extended_format));
  }
  const U128 difference = sub(big, small);
  // x - x is +0 when rounding to nearest, whatever the signs.
  if (is_zero(difference)) return make_zero(false);
  return pack_extended(round_to_format(sign, exp_a + 1, difference, extended_format));
}

Rounded round_extended(Extended a, Format format, Rounding rounding = Rounding::nearest_even) {
  return round_to_format(a.sign(), unbiased_exp(a), {a.sig, 0}, format, rounding);
}

}  // namespace

bool Extended::is_nan() const noexcept { return exp() == exp_max && (sig << 1) != 0; }

Extended Extended::from_int64(std::int64_t value) noexcept {
  const bool sign = value < 0;
  // Negate in unsigned arithmetic: -INT64_MIN does not fit an int64.
  const std::uint64_t magnitude =
      sign ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  if (magnitude == 0) return make_zero(false);
  // 64 bits always fit the significand: shifted up to bit 63, exactly.
  const int shift = std::countl_zero(magnitude);
  return make_finite(sign, 63 - shift, magnitude << shift);
}

Extended Extended::from_int32(std::int32_t value) noexcept { return from_int64(value); }

Extended Extended::from_float32(float value) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool sign = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF) {
    if (fraction == 0) return make_infinity(sign);
    // The payload moves to the top of the significand; loading quiets it.
    return quiet({static_cast<std::uint16_t>((sign ? 0x8000 : 0) | exp_max),
                  static_cast<std::uint64_t>(fraction) << 40});
  }
  // Every float32 is exact in the extended format, a subnormal one too:
  // the significand moves up to bit 63 and the exponent is rebiased.
  if (field != 0) {
    return make_finite(sign, field - 127, static_cast<std::uint64_t>(fraction | 0x800000U) << 40);
  }
  if (fraction == 0) return make_zero(sign);
  // fraction * 2^-149, its top bit at 63 - shift.
  const int shift = std::countl_zero(static_cast<std::uint64_t>(fraction));
  return make_finite(sign, -86 - shift, static_cast<std::uint64_t>(fraction) << shift);
}

Extended Extended::from_double(double value) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool sign = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFULL;
  if (field == 0x7FF) {
    if (fraction == 0) return make_infinity(sign);
    return quiet({static_cast<std::uint16_t>((sign ? 0x8000 : 0) | exp_max), fraction << 11});
  }
  // Exact, as for float32: 53 bits fit the 64-bit significand.
  if (field != 0) return make_finite(sign, field - 1023, (fraction | (1ULL << 52)) << 11);
  if (fraction == 0) return make_zero(sign);
  // fraction * 2^-1074, its top bit at 63 - shift.
  const int shift = std::countl_zero(fraction);
  return make_finite(sign, -1011 - shift, fraction << shift);
}

float Extended::to_float32() const noexcept {
  // An unsupported encoding converts as the default NaN that it stands for.
  const Extended& a = is_unsupported(*this) ? default_nan : *this;
  const std::uint32_t sign_bit = a.sign() ? 0x80000000U : 0;
  if (a.is_nan()) {
    // A quiet float32 NaN with the high 22 bits of the payload below bit 62.
    return std::bit_cast<float>(sign_bit | 0x7FC00000U |
                                static_cast<std::uint32_t>((a.sig >> 40) & 0x3FFFFF));
  }
  if (is_infinity(a)) return std::bit_cast<float>(sign_bit | 0x7F800000U);
  return std::bit_cast<float>(float32_bits(round_extended(a, float32_format)));
}

double Extended::to_double() const noexcept {
  const Extended& a = is_unsupported(*this) ? default_nan : *this;
  const std::uint64_t sign_bit = a.sign() ? 1ULL << 63 : 0;
  constexpr std::uint64_t infinity_bits = 0x7FF0000000000000ULL;
  if (a.is_nan()) {
    return std::bit_cast<double>(sign_bit | 0x7FF8000000000000ULL |
                                 ((a.sig >> 11) & 0x7FFFFFFFFFFFFULL));
  }
  if (is_infinity(a)) return std::bit_cast<double>(sign_bit | infinity_bits);
  return std::bit_cast<double>(double_bits(round_extended(a, double_format)));
}

std::int32_t Extended::to_int32() const noexcept {
  if (exp() == exp_max || is_unsupported(*this)) return int32_indefinite;
  const Rounded r = round_extended(*this, integral_format);
  // The rounded magnitude is r.sig when r.exp is 63; a larger exponent means
  // at least 2^64.
  if (r.exp != 63) return int32_indefinite;
  if (r.sign) {
    if (r.sig > 0x80000000U) return int32_indefinite;
    return static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(r.sig));
  }
  if (r.sig > 0x7FFFFFFFU) return int32_indefinite;
  return static_cast<std::int32_t>(r.sig);
}

Extended operator+(Extended a, Extended b) noexcept { return add_signed(a, b, false); }

Extended operator-(Extended a, Extended b) noexcept { return add_signed(a, b, true); }

Extended operator-(Extended a) noexcept {
  return {static_cast<std::uint16_t>(a.sign_exp ^ 0x8000U), a.sig};
}

Extended operator*(Extended a, Extended b) noexcept {
  if (is_unsupported(a) || is_unsupported(b)) return default_nan;
  if (a.is_nan() || b.is_nan()) return propagate_nan(a, b);
  const bool sign = a.sign() != b.sign();
  if (is_infinity(a) || is_infinity(b)) {
    if (is_zero(a) || is_zero(b)) return default_nan;
    return make_infinity(sign);
  }
  if (is_zero(a) || is_zero(b)) return make_zero(sign);
  // sig_a * sig_b * 2^(exp_a - 63 + exp_b - 63), the product exact in 128 bits.
  return pack_extended(round_to_format(sign, unbiased_exp(a) + unbiased_exp(b) + 1,
                                       multiply(a.sig, b.sig), extended_format));
}

Extended operator/(Extended a, Extended b) noexcept {
  if (is_unsupported(a) || is_unsupported(b)) return default_nan;
  if (a.is_nan() || b.is_nan()) return propagate_nan(a, b);
  const bool sign = a.sign() != b.sign();
  if (is_infinity(a)) return is_infinity(b) ? default_nan : make_infinity(sign);
  if (is_infinity(b)) return make_zero(sign);
  if (is_zero(b)) return is_zero(a) ? default_nan : make_infinity(sign);
  if (is_zero(a)) return make_zero(sign);
  std::uint64_t sig_a = a.sig, sig_b = b.sig;
  std::int32_t exp_a = unbiased_exp(a), exp_b = unbiased_exp(b);
  normalise(sig_a, exp_a);
  normalise(sig_b, exp_b);
  // sig_a * 2^63 / sig_b, in [2^62, 2^64): 64 quotient bits, then 64 more
  // from the remainder, and whether anything is left as a sticky bit.
  std::uint64_t remainder;
  const std::uint64_t q_hi = divide({sig_a >> 1, sig_a << 63}, sig_b, remainder);
  std::uint64_t q_lo = divide({remainder, 0}, sig_b, remainder);
  q_lo |= remainder != 0 ? 1U : 0U;
  return pack_extended(round_to_format(sign, exp_a - exp_b, {q_hi, q_lo}, extended_format));
}

Extended floor(Extended a) noexcept {
  if (is_unsupported(a)) return default_nan;
  if (a.is_nan()) return quiet(a);
  if (is_infinity(a) || is_zero(a)) return a;
  return pack_extended(round_extended(a, integral_format, Rounding::down));
}

}  // namespace startoffset
