// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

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
// remainder into `remainder`. Long division in base 2^32 (two quotient
// digits, each estimated from the divisor's top digit and corrected at most
// twice), with the divisor shifted until its top bit is set so that the
// estimates are close; 64-bit operations only.
constexpr std::uint64_t divide(U128 n, std::uint64_t divisor, std::uint64_t& remainder) noexcept {
  constexpr std::uint64_t base = 1ULL << 32;
  constexpr std::uint64_t digit_mask = base - 1;
  const int shift = std::countl_zero(divisor);
  const std::uint64_t v = divisor << shift;
  const std::uint64_t v_hi = v >> 32, v_lo = v & digit_mask;
  // The dividend shifted alike: its top 64 bits, then two 32-bit digits.
  const std::uint64_t u_top = shift == 0 ? n.hi : (n.hi << shift) | (n.lo >> (64 - shift));
  const std::uint64_t u_low = n.lo << shift;
  const std::uint64_t u_1 = u_low >> 32, u_0 = u_low & digit_mask;

  std::uint64_t q_1 = u_top / v_hi;
  std::uint64_t r_hat = u_top - q_1 * v_hi;
  while (q_1 >= base || q_1 * v_lo > ((r_hat << 32) | u_1)) {
    --q_1;
    r_hat += v_hi;
    if (r_hat >= base) break;
  }
  // (u_top:u_1) - q_1 * v, which is below v.
  const std::uint64_t u_21 = (u_top << 32) + u_1 - q_1 * v;

  std::uint64_t q_0 = u_21 / v_hi;
  r_hat = u_21 - q_0 * v_hi;
  while (q_0 >= base || q_0 * v_lo > ((r_hat << 32) | u_0)) {
    --q_0;
    r_hat += v_hi;
    if (r_hat >= base) break;
  }
  remainder = ((u_21 << 32) + u_0 - q_0 * v) >> shift;
  return (q_1 << 32) + q_0;
}

}  // namespace startoffset
