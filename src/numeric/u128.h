// A 128-bit unsigned integer, hi:lo, and the few operations that the exact
// arithmetic needs. Portable: two 64-bit halves and no compiler 128-bit
// type, so that 32-bit targets build the same code. Nothing throws.
#pragma once

#include <bit>
#include <cstdint>

namespace startoffset {

struct U128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;

  friend bool operator==(const U128&, const U128&) = default;
};

constexpr bool is_zero(U128 x) noexcept { return (x.hi | x.lo) == 0; }

// 128 for a zero.
constexpr int count_leading_zeros(U128 x) noexcept {
  return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

// 0 <= count <= 128; 128 (a zero's count of leading zeros) gives 0.
constexpr U128 shift_left(U128 x, int count) noexcept {
  if (count == 0) return x;
  if (count >= 128) return {0, 0};
  if (count >= 64) return {x.lo << (count - 64), 0};
  return {(x.hi << count) | (x.lo >> (64 - count)), x.lo << count};
}

// Shifts right and ORs every bit shifted out into bit 0 ("jamming"), so that
// the result still tells whether the value was exact.
constexpr U128 shift_right_jam(U128 x, std::int64_t count) noexcept {
  if (count <= 0) return x;
  if (count >= 128) return {0, is_zero(x) ? 0U : 1U};
  U128 r;
  std::uint64_t lost = 0;
  if (count >= 64) {
    const int c = static_cast<int>(count - 64);
    r = {0, c == 0 ? x.hi : x.hi >> c};
    lost = x.lo | (c == 0 ? 0 : x.hi << (64 - c));
  } else {
    const int c = static_cast<int>(count);
    r = {x.hi >> c, (x.lo >> c) | (x.hi << (64 - c))};
    lost = x.lo << (64 - c);
  }
  r.lo |= lost != 0 ? 1U : 0U;
  return r;
}

// Modulo 2^128.
constexpr U128 add(U128 a, U128 b) noexcept {
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1U : 0U), lo};
}

// a >= b.
constexpr U128 sub(U128 a, U128 b) noexcept {
  return {a.hi - b.hi - (a.lo < b.lo ? 1U : 0U), a.lo - b.lo};
}

// The full product, in 32-bit columns.
constexpr U128 multiply(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t a_lo = a & 0xFFFFFFFFU, a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xFFFFFFFFU, b_hi = b >> 32;
  const std::uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
  // The middle column: at most 3 * (2^32 - 1) before the carry-out.
  const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFU) + (hl & 0xFFFFFFFFU);
  return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFU)};
}

// x * factor into x; false, and x unchanged, when the product needs more
// than 128 bits.
constexpr bool multiply_in_place(U128& x, std::uint64_t factor) noexcept {
  const U128 low = multiply(x.lo, factor);   // x.lo * factor
  const U128 high = multiply(x.hi, factor);  // x.hi * factor, weighing 2^64 more
  const std::uint64_t hi = high.lo + low.hi;
  if (high.hi != 0 || hi < low.hi) return false;
  x = {hi, low.lo};
  return true;
}

// n / divisor for n.hi < divisor, so the quotient fits in 64 bits; the
// remainder into `remainder`. Restoring long division, one quotient bit per
// step.
constexpr std::uint64_t divide(U128 n, std::uint64_t divisor, std::uint64_t& remainder) noexcept {
  std::uint64_t r = n.hi, q = 0;
  for (int i = 63; i >= 0; --i) {
    const bool carry = (r >> 63) != 0;  // r * 2 does not fit: it exceeds the divisor
    r = (r << 1) | ((n.lo >> i) & 1U);
    q <<= 1;
    if (carry || r >= divisor) {
      r -= divisor;
      q |= 1U;
    }
  }
  remainder = r;
  return q;
}

}  // namespace startoffset
