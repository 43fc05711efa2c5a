// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "numeric/number_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace startoffset::c_syntax {
namespace {

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

struct DoubleRow {
  std::string_view text;
  std::uint64_t bits;
  std::size_t length;
};

// Expected values from an independent correctly rounded reader.
constexpr DoubleRow double_rows[] = {
    {"12", 0x4028000000000000, 2},
    {" \t\n\v\f\r12abc", 0x4028000000000000, 8},  // every white space character, then trailing text
    {"+1.5", 0x3FF8000000000000, 4},
    {"-7", 0xC01C000000000000, 2},
    {"5.", 0x4014000000000000, 2},           // a point without fraction digits
    {".5", 0x3FE0000000000000, 2},           //
    {"1e", 0x3FF0000000000000, 1},           // an exponent letter without digits is not taken
    {"1e+", 0x3FF0000000000000, 1},          //
    {"1E-2x", 0x3F847AE147AE147B, 4},        //
    {"1,5", 0x3FF0000000000000, 1},          // a comma is never a decimal point
    {"0.1", 0x3FB999999999999A, 3},          //
    {"123.456e-2", 0x3FF3C0C1FC8F3238, 10},  //
    {"-0", 0x8000000000000000, 2},           // a real zero keeps its sign
    {"0e999999999999999999999", 0x0000000000000000, 23},  // zero with a huge exponent
    {"9007199254740993", 0x4340000000000000, 16},         // 2^53 + 1: a tie, to even 2^53
    {"9007199254740995", 0x4340000000000002, 16},         // 2^53 + 3: a tie, to even 2^53 + 4
    {"1e23", 0x44B52D02C7E14AF6, 4},                      // the classic hard case for naive readers
    {"1e38", 0x47D2CED32A16A1B1, 4},                      // 10^38 < 2^128: the exact integer path
    {"1e39", 0x48078287F49C4A1D, 4},                      // just beyond it
    {"3402823669209384634e20", 0x47F0000000000000, 22},   // the exact path, just below 2^128
    {"3402823669209384635e20", 0x47F0000000000000, 22},   // above: only a carry overflows
    // m * 10^k with m < 2^53 and k <= 22: an x87 with a 64-bit significand
    // rounds such products twice.
    {"1143506246534187e14", 0x45F717C9EA7B72E7, 19},
    {"6008520440604289e13", 0x45E844AA1E320717, 19},
    {"1852881811434639e19", 0x470C8C54826DAB61, 19},
    {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF, 22},   // the largest double
    {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFF, 22},   // below the midpoint to 2^1024
    {"1.7976931348623159e308", 0x7FF0000000000000, 22},   // above it: overflow
    {"1e400", 0x7FF0000000000000, 5},                     //
    {"-1e99999999999999999999", 0xFFF0000000000000, 23},  // a saturating exponent
    {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFF, 23},  // the largest subnormal
    {"4.9e-324", 0x0000000000000001, 8},                  // the smallest subnormal
    {"2.4703282292062328e-324", 0x0000000000000001, 23},  // just above half of it
    {"2.4703282292062327e-324", 0x0000000000000000, 23},  // just below half of it
    {"1e-400", 0x0000000000000000, 6},                    // underflow to zero
    {"-1e-400", 0x8000000000000000, 7},                   // underflow keeps the sign
    {"1e-99999999999999999999", 0x0000000000000000, 23},  //
    // Hexadecimal form.
    {"0x1.8p1", 0x4008000000000000, 7},
    {"-0X1P-2", 0xBFD0000000000000, 7},
    {"0x.8", 0x3FE0000000000000, 4},
    {"0x1d", 0x403D000000000000, 4},                   // d is a digit here
    {"0x1p", 0x3FF0000000000000, 3},                   // "p" without digits is not taken
    {"0x", 0x0000000000000000, 1},                     // no hexadecimal digit: the "0" alone
    {"-0x.p1", 0x8000000000000000, 2},                 //
    {"0xg", 0x0000000000000000, 1},                    //
    {"0x1.fffffffffffff8p0", 0x4000000000000000, 20},  // a tie, to even: up to 2
    {"0x1.00000000000008p0", 0x3FF0000000000000, 20},  // a tie, to even: down to 1
    {"0x1.000000000000080000000000001p0", 0x3FF0000000000001, 33},  // sticky beyond 16 digits
    {"0x123456789abcdef0123p-8", 0x43F23456789ABCDF, 24},           // more than 16 digits: sticky
    {"0x1p1023", 0x7FE0000000000000, 8},                            //
    {"0x1p1024", 0x7FF0000000000000, 8},                            // overflow
    {"0x1.8p1024", 0x7FF0000000000000, 10},                         // past the range: not a NaN
    {"-0x1.fp1024", 0xFFF0000000000000, 11},                        //
    {"0x1p-1074", 0x0000000000000001, 9},                           // the smallest subnormal
    {"0x1.8p-1074", 0x0000000000000002, 11},                        // a tie, to even
    {"0x1p-1075", 0x0000000000000000, 9},                           // a tie, to even zero
    {"0x1.0000000000001p-1075", 0x0000000000000001, 23},            // just above the tie
    {"0x1.fffffffffffffp-1023", 0x0010000000000000, 23},  // a subnormal rounding up to normal
    {"-0x1p-2000", 0x8000000000000000, 10},               // underflow keeps the sign
    // Words, in any case.
    {"inf", 0x7FF0000000000000, 3},
    {"-InFiNiTy", 0xFFF0000000000000, 9},
    {"infin", 0x7FF0000000000000, 3},      // neither infinity nor more: inf alone
    {"nan", 0xFFF8000000000000, 3},        // the NaN has its sign bit set
    {"+NaN", 0xFFF8000000000000, 4},       //
    {"-nAn", 0xFFF8000000000000, 4},       //
    {"nan(1x_Z)", 0xFFF8000000000000, 9},  // a payload is consumed, the NaN is the same
    {"nan()", 0xFFF8000000000000, 5},      //
    {"nan(a-b)", 0xFFF8000000000000, 3},   // not a payload: nan alone
    {"nan(", 0xFFF8000000000000, 3},       //
    {"na", 0x0000000000000000, 0},         //
    // No number: +0.0, or -0.0 after a "-" with something after it.
    {"", 0x0000000000000000, 0},
    {"   ", 0x0000000000000000, 0},
    {"x", 0x0000000000000000, 0},
    {"-", 0x0000000000000000, 0},
    {" \t-", 0x0000000000000000, 0},
    {"+x", 0x0000000000000000, 0},
    {"-x", 0x8000000000000000, 0},
    {"- ", 0x8000000000000000, 0},
    {"\t-.", 0x8000000000000000, 0},
    {"-&H10", 0x8000000000000000, 0},
    {"--5", 0x8000000000000000, 0},  // one sign only
    {"+-5", 0x0000000000000000, 0},  //
    {".", 0x0000000000000000, 0},    //
    {"e5", 0x0000000000000000, 0},   //
};

TEST(ScanDouble, ReadsTheNearestDoubleAndTheLengthOfTheNumber) {
  for (const auto& row : double_rows) {
    const auto scan = scan_double(row.text);
    EXPECT_EQ(bits_of(scan.value), row.bits) << '"' << row.text << '"';
    EXPECT_EQ(scan.length, row.length) << '"' << row.text << '"';
  }
}

TEST(ScanDouble, ReadsDAsEOnlyWhenAsked) {
  struct Row {
    std::string_view text;
    std::uint64_t as_is;
    std::uint64_t as_e;
  };
  constexpr Row rows[] = {
      {"1.5D2", 0x3FF8000000000000, 0x4062C00000000000},   // 1.5 or 150
      {"1.5d-1", 0x3FF8000000000000, 0x3FC3333333333333},  // 1.5 or 0.15
      {"1D", 0x3FF0000000000000, 0x3FF0000000000000},      // no exponent digits either way
      {"0x1d", 0x403D000000000000, 0x403E000000000000},    // 29 or 30
      {"0xD.8", 0x402B000000000000, 0x402D000000000000},   // 13.5 or 14.5
      {"-D", 0x8000000000000000, 0x8000000000000000},      //
  };
  for (const auto& row : rows) {
    EXPECT_EQ(bits_of(scan_double(row.text).value), row.as_is) << row.text;
    EXPECT_EQ(bits_of(scan_double(row.text, LetterD::as_e).value), row.as_e) << row.text;
  }
}

TEST(ScanDouble, ReadsOnlyTheGivenLength) {
  const std::string_view text = "12345";
  EXPECT_EQ(scan_double(text.substr(0, 2)).value, 12.0);
  EXPECT_EQ(scan_double(text.substr(0, 2)).length, 2U);
  // The exponent's digit lies beyond the view.
  EXPECT_EQ(scan_double(std::string_view("1e5", 2)).length, 1U);
  EXPECT_EQ(bits_of(scan_double(std::string_view("-1", 1)).value), 0x0000000000000000U);
}

// 1 + 2^-53, the midpoint between 1 and the next double, written exactly.
constexpr std::string_view midpoint_above_one =
    "1.00000000000000011102230246251565404236316680908203125";

TEST(ScanDouble, LongTextsDecideTheRoundingByEveryDigit) {
  const std::string zeros(5000, '0');
  const std::string tie(midpoint_above_one);
  EXPECT_EQ(bits_of(scan_double(tie).value), 0x3FF0000000000000U);          // to even
  EXPECT_EQ(bits_of(scan_double(tie + zeros).value), 0x3FF0000000000000U);  // still the tie
  EXPECT_EQ(bits_of(scan_double(tie + zeros + "1").value), 0x3FF0000000000001U);
  EXPECT_EQ(scan_double(tie + zeros + "1").length, tie.size() + zeros.size() + 1);
  EXPECT_EQ(bits_of(scan_double("0." + zeros + "1e5001").value), 0x3FF0000000000000U);
  EXPECT_EQ(bits_of(scan_double("1" + zeros + "e-5000").value), 0x3FF0000000000000U);
  EXPECT_EQ(bits_of(scan_double("1" + zeros).value), 0x7FF0000000000000U);
  EXPECT_EQ(bits_of(scan_double("0x1.00000000000008" + zeros + "1").value), 0x3FF0000000000001U);
  EXPECT_EQ(bits_of(scan_double("0x1" + zeros + "p-20000").value), 0x3FF0000000000000U);
}

TEST(ScanDouble, IntegerTimesPowerOfTenIsRoundedOnce) {
  // m * 10^k in two notations: with an exponent, and with the zeros written
  // out, which no reader can take a short cut for.
  std::mt19937_64 random(20240501);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t m = random() >> 11;  // below 2^53
    const int k = 1 + static_cast<int>(random() % 22);
    const std::string scaled = std::to_string(m) + "e" + std::to_string(k);
    const std::string written = std::to_string(m) + std::string(static_cast<std::size_t>(k), '0');
    ASSERT_EQ(bits_of(scan_double(scaled).value), bits_of(scan_double(written).value)) << scaled;
  }
}

// Random doubles of every exponent, written in three forms, read back.
TEST(ScanDouble, RoundTripsRandomDoubles) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t bits = random();
    if (i % 8 == 0) bits &= 0x800FFFFFFFFFFFFF;  // subnormals and zeros too
    if ((bits & 0x7FF0000000000000) == 0x7FF0000000000000) continue;
    const auto value = std::bit_cast<double>(bits);
    char text[64];
    const auto check = [&](std::string_view written) {
      ASSERT_EQ(bits_of(scan_double(written).value), bits) << written;
      ASSERT_EQ(scan_double(written).length, written.size()) << written;
    };
    check({text, std::to_chars(text, text + sizeof text, value).ptr});
    check({text,
           std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16).ptr});
    // Hexadecimal, with the "0x" that to_chars leaves out.
    char* start = text;
    if ((bits >> 63) != 0) *start++ = '-';
    *start++ = '0';
    *start++ = 'x';
    check({text, std::to_chars(start, text + sizeof text, (bits >> 63) != 0 ? -value : value,
                               std::chars_format::hex)
                     .ptr});
  }
}

TEST(ScanUnsigned, SaturatesAboveTheMaximumAndNegatesModuloTheWidth) {
  struct Row {
    std::string_view text;
    std::uint32_t value32;
    std::uint64_t value64;
    std::size_t length;
  };
  constexpr Row rows[] = {
      {"42", 42, 42, 2},
      {" \t\n\v\f\r+42x", 42, 42, 9},                   // white space, "+", trailing text
      {"-7", 4294967289, 18446744073709551609ULL, 2},   // negated modulo 2^width
      {"-0", 0, 0, 2},                                  //
      {"4294967295", 4294967295, 4294967295, 10},       // 2^32 - 1
      {"4294967296", 4294967295, 4294967296, 10},       // above the 32-bit maximum: saturates
      {"-4294967295", 1, 18446744069414584321ULL, 11},  // the largest magnitude that is negated
      {"-4294967296", 4294967295, 18446744069414584320ULL, 11},            // above it: the maximum
      {"18446744073709551615", 4294967295, 18446744073709551615ULL, 20},   // 2^64 - 1
      {"18446744073709551616", 4294967295, 18446744073709551615ULL, 20},   // saturates
      {"-18446744073709551615", 4294967295, 1, 21},                        //
      {"-18446744073709551616", 4294967295, 18446744073709551615ULL, 21},  //
      {"000000000000000000000000042", 42, 42, 27},  // leading zeros do not overflow
      {"12.5", 12, 12, 2},                          //
      {"", 0, 0, 0},                                //
      {"+", 0, 0, 0},                               //
      {"-", 0, 0, 0},                               //
      {"- 1", 0, 0, 0},                             //
      {"--1", 0, 0, 0},                             //
      {"0x1F", 0, 0, 1},                            // base 10 only
  };
  for (const auto& row : rows) {
    const auto scan32 = scan_uint32(row.text);
    const auto scan64 = scan_uint64(row.text);
    EXPECT_EQ(scan32.value, row.value32) << '"' << row.text << '"';
    EXPECT_EQ(scan64.value, row.value64) << '"' << row.text << '"';
    EXPECT_EQ(scan32.length, row.length) << '"' << row.text << '"';
    EXPECT_EQ(scan64.length, row.length) << '"' << row.text << '"';
  }
}

}  // namespace
}  // namespace startoffset::c_syntax
