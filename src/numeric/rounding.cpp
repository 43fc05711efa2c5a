// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "numeric/rounding.h"

#include <cstdint>

#include "numeric/u128.h"

namespace startoffset {
namespace {

// The IEEE encoding of r in a format with `fraction_bits` fraction bits and
// the exponent bias `bias` (its largest exponent); Bits is the unsigned type
// of the format's width.
template <class Bits, int fraction_bits, std::int32_t bias>
Bits interchange_bits(Rounded r) noexcept {
  constexpr int width = 8 * sizeof(Bits);
  constexpr Bits fraction_mask = (Bits{1} << fraction_bits) - 1;
  constexpr Bits infinity = ((Bits{1} << (width - 1 - fraction_bits)) - 1) << fraction_bits;
  const Bits sign = r.sign ? Bits{1} << (width - 1) : 0;
  if (r.exp > bias) return sign | infinity;
  // A subnormal result has no integer bit: its exponent field is 0.
  const Bits field = (r.sig >> 63) != 0 ? static_cast<Bits>(r.exp + bias) : 0;
  const auto fraction = static_cast<Bits>((r.sig >> (63 - fraction_bits)) & fraction_mask);
  return sign | static_cast<Bits>(field << fraction_bits) | fraction;
}

}  // namespace

Rounded round_to_format(bool sign, std::int32_t exp, U128 sig, Format format,
                        Rounding rounding) noexcept {
  if (is_zero(sig)) return {sign, format.min_exp, 0};
  const int shift = count_leading_zeros(sig);
  sig = shift_left(sig, shift);
  exp -= shift;
  if (exp < format.min_exp) {
    sig = shift_right_jam(sig, static_cast<std::int64_t>(format.min_exp) - exp);
    exp = format.min_exp;
  }
  // Keep the top `precision` bits of sig.hi; the rest of sig.hi and sig.lo
  // go. ulp is the weight of the last kept bit within sig.hi.
  const int drop = 64 - format.precision;
  const std::uint64_t ulp = 1ULL << drop;
  const std::uint64_t half = drop == 0 ? 0 : ulp >> 1;
  std::uint64_t kept = sig.hi & ~(ulp - 1);
  const std::uint64_t rest = sig.hi & (ulp - 1);
  bool above_half = false, at_half = false, inexact = false;
  if (drop == 0) {
    above_half = sig.lo > (1ULL << 63);
    at_half = sig.lo == (1ULL << 63);
    inexact = sig.lo != 0;
  } else {
    above_half = rest > half || (rest == half && sig.lo != 0);
    at_half = rest == half && sig.lo == 0;
    inexact = rest != 0 || sig.lo != 0;
  }
  bool up = false;
  if (rounding == Rounding::down) {
    up = sign && inexact;
  } else {
    up = above_half || (at_half && (kept & ulp) != 0);
  }
  if (up) {
    kept += ulp;
    if (kept == 0) {  // carried out of bit 63: the next binade
      kept = 1ULL << 63;
      ++exp;
    }
  }
  return {sign, exp, kept};
}

std::uint32_t float32_bits(Rounded r) noexcept {
  return interchange_bits<std::uint32_t, 23, 127>(r);
}

std::uint64_t double_bits(Rounded r) noexcept {
  return interchange_bits<std::uint64_t, 52, 1023>(r);
}

}  // namespace startoffset
