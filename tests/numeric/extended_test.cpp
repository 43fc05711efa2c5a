// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The parts of the extended model that the TestFloat vectors do not reach:
// the store to double, the int64 load, the NaN sign rules that the start
// offset depends on, and the encodings the x87 refuses as operands. The
// expectations agree with the native x87 (see the differential test).
#include "numeric/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace startoffset {
namespace {

constexpr Extended one{0x3FFF, 0x8000000000000000};

struct ToDoubleCase {
  Extended in;
  std::uint64_t out;
};

TEST(Extended, ToDoubleRoundsToNearestEven) {
  constexpr ToDoubleCase cases[] = {
      {{0x3FFF, 0x8000000000000000}, 0x3FF0000000000000},  // 1
      {{0x3FFF, 0x8000000000000400}, 0x3FF0000000000000},  // 1 + 2^-53: tie to even, down
      {{0x3FFF, 0x8000000000000C00}, 0x3FF0000000000002},  // 1 + 3 * 2^-53: tie to even, up
      {{0x3FFF, 0x8000000000000401}, 0x3FF0000000000001},  // just above the tie
      {{0x43FE, 0xFFFFFFFFFFFFFBFF}, 0x7FEFFFFFFFFFFFFF},  // below max + half ulp: max
      {{0x43FE, 0xFFFFFFFFFFFFFC00}, 0x7FF0000000000000},  // max + half ulp: overflow
      {{0xC3FF, 0x8000000000000000}, 0xFFF0000000000000},  // -2^1024: overflow
      {{0x43FF, 0xC000000000000000}, 0x7FF0000000000000},  // 1.5 * 2^1024: no NaN either
      {{0x3C00, 0xFFFFFFFFFFFFFFFF}, 0x0010000000000000},  // up to the least normal
      {{0x3BCD, 0x8000000000000000}, 0x0000000000000001},  // 2^-1074, the least subnormal
      {{0x3BCC, 0x8000000000000000}, 0x0000000000000000},  // 2^-1075: tie to even zero
      {{0xBBCC, 0xC000000000000000}, 0x8000000000000001},  // -1.5 * 2^-1075: up
      {{0x0000, 0x0000000000000001}, 0x0000000000000000},  // extended subnormal: zero
      {{0x8000, 0x0000000000000000}, 0x8000000000000000},  // -0
      {{0xFFFF, 0x8000000000000000}, 0xFFF0000000000000},  // -infinity
      {{0xFFFF, 0xC000000000000000}, 0xFFF8000000000000},  // default NaN
      {{0x7FFF, 0xC000000000000801}, 0x7FF8000000000001},  // payload's high bits kept
      {{0x7FFF, 0x8000000000000800}, 0x7FF8000000000001},  // a signalling NaN is quieted
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.in.to_double()), c.out)
        << std::hex << c.in.sign_exp << " " << c.in.sig;
  }
}

struct FromInt64Case {
  std::int64_t in;
  Extended out;
};

TEST(Extended, FromInt64IsExact) {
  constexpr FromInt64Case cases[] = {
      {0, {0x0000, 0}},
      {-1, {0xBFFF, 0x8000000000000000}},
      {INT64_MIN, {0xC03E, 0x8000000000000000}},           // -2^63, not negatable as int64
      {INT64_MAX, {0x403D, 0xFFFFFFFFFFFFFFFE}},           // 2^63 - 1, all 63 bits kept
      {0x0020000000000001, {0x4034, 0x8000000000000400}},  // 2^53 + 1, inexact as a double
  };
  for (const auto& c : cases) EXPECT_EQ(Extended::from_int64(c.in), c.out) << c.in;
}

// The start offset adds a negated NaN: negation must flip the sign of a
// NaN, subtraction must not.
TEST(Extended, NegationFlipsNanSignSubtractionDoesNot) {
  constexpr Extended positive_nan{0x7FFF, 0xC000000000000000};
  EXPECT_EQ(-default_nan, positive_nan);
  EXPECT_EQ(one - default_nan, default_nan);
  EXPECT_EQ(one + -default_nan, positive_nan);
  // Of two NaNs with equal significands the one with the sign bit clear.
  EXPECT_EQ(default_nan + positive_nan, positive_nan);
  EXPECT_EQ(positive_nan - default_nan, positive_nan);
}

TEST(Extended, SpecialResultsAreTheNamedConstants) {
  const Extended zero = Extended::from_int32(0);
  const Extended infinity = one / zero;
  EXPECT_EQ(zero / zero, default_nan);
  EXPECT_EQ(infinity - infinity, default_nan);
  EXPECT_EQ(zero * infinity, default_nan);
  EXPECT_EQ(infinity / infinity, default_nan);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(default_nan.to_float32()), 0xFFC00000U);
  EXPECT_EQ(infinity.to_int32(), int32_indefinite);
  EXPECT_EQ(one / -zero, -infinity);  // the sign of the zero counts
}

// Encodings with a nonzero exponent field and no integer bit are invalid
// operands on the x87: the result is the default NaN, or its float32 and
// int32 forms, even against a NaN. An exponent field of 0 with the integer
// bit set (pseudo-denormal) is a value at the exponent of field 1.
struct UnsupportedCase {
  const char* name;
  Extended operand;
};

TEST(Extended, UnsupportedEncodingsAreInvalidOperands) {
  constexpr Extended quiet_nan{0x7FFF, 0xE000000000000000};
  constexpr UnsupportedCase cases[] = {
      {"unnormal", {0x3FFF, 0x4000000000000000}},
      {"unnormal zero", {0x4000, 0x0000000000000000}},
      {"pseudo-infinity", {0x7FFF, 0x0000000000000000}},
      {"pseudo-NaN", {0xFFFF, 0x4000000000000001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.operand + one, default_nan);
    EXPECT_EQ(one - c.operand, default_nan);
    EXPECT_EQ(c.operand * quiet_nan, default_nan);
    EXPECT_EQ(quiet_nan / c.operand, default_nan);
    EXPECT_EQ(floor(c.operand), default_nan);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.operand.to_float32()), 0xFFC00000U);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.operand.to_double()), 0xFFF8000000000000U);
    EXPECT_EQ(c.operand.to_int32(), int32_indefinite);
  }
  constexpr Extended pseudo_denormal{0x0000, 0x8000000000000000};  // 2^-16382
  EXPECT_EQ(pseudo_denormal + Extended::from_int32(0), (Extended{0x0001, 0x8000000000000000}));
}

}  // namespace
}  // namespace startoffset
