// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "input/numeric_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "numeric/extended.h"
#include "support/platform_features.h"

namespace startoffset {
namespace {

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }
std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(TextToDouble, ReadsDecimalAndBasePrefixedText) {
  struct Row {
    std::string_view text;
    std::uint64_t bits;
  };
  constexpr Row rows[] = {
      {"12", 0x4028000000000000},
      {"   12", 0x4028000000000000},
      {"", 0x0000000000000000},
      {"   ", 0x0000000000000000},
      {"-7", 0xC01C000000000000},
      {"&HFF", 0x406FE00000000000},
      {"&hff", 0x406FE00000000000},
      {"   &HFF", 0x406FE00000000000},  // blanks before the prefix are dropped
      {"\t&HFF", 0x0000000000000000},   // a tab is not: the decimal scan finds no number
      {"&O17", 0x402E000000000000},
      {"&o17", 0x402E000000000000},
      {"&17", 0x402E000000000000},  // "&" + octal digits
      {"&B101", 0x4014000000000000},
      {"&8", 0x0000000000000000},                   // 8 is no octal digit
      {"&C12", 0x0000000000000000},                 //
      {"&H", 0x0000000000000000},                   //
      {"&H-1", 0x0000000000000000},                 // no sign after a prefix
      {"&", 0x0000000000000000},                    // no prefix: decimal text without a number
      {"&HFFFFFFFF", 0x41EFFFFFFFE00000},           // 4294967295: 64 bits wide
      {"&HFFFFFFFFFFFFFFFF", 0xBFF0000000000000},   // -1 as an int64
      {"&H8000000000000000", 0xC3E0000000000000},   // -2^63
      {"&H10000000000000000", 0x0000000000000000},  // the 65th bit is lost
      {"&H0800000800000001",
       0x43A0000010000000},  // 2^59 + 2^35 + 1 to the nearest double, 2^59 + 2^35
      {"1.5D2", 0x4062C00000000000},
      {"1.5d2", 0x4062C00000000000},
      {"1D", 0x3FF0000000000000},
      {"0x1d", 0x403E000000000000},  // read as 0x1e
      // Hexadecimal text past the 16 digits kept: a tie in the kept digits
      // is broken upward by any nonzero digit after them, wherever it stands.
      {"0x10000000000000801", 0x43F0000000000001},     // 17 digits
      {"0x100000000000008001", 0x4430000000000001},    // 18
      {"0x1000001000000080001", 0x4470000010000001},   // 19: 2^72 + 2^48 + 2^20
      {"0x10000000000000800001", 0x44B0000000000001},  // 20
      {"0x10000000000000800100", 0x44B0000000000001},  // zeros after the nonzero digit
      {"0x10000000000000800000", 0x44B0000000000000},  // a true tie: to even
      {"0.1", 0x3FB999999999999A},
      {"1e400", 0x7FF0000000000000},
      {"1e-400", 0x0000000000000000},
      {"-1e-400", 0x8000000000000000},
      {"12abc", 0x4028000000000000},
      {"1,5", 0x3FF0000000000000},
      {"-", 0x0000000000000000},
      {"-x", 0x8000000000000000},
      {"-&H10", 0x8000000000000000},
      {"-0", 0x8000000000000000},
      {"\t5", 0x4014000000000000},
      {"nan", 0xFFF8000000000000},
      {"-NaN", 0xFFF8000000000000},
      {"-Infinity", 0xFFF0000000000000},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(bits_of(text_to_double(row.text)), row.bits) << '"' << row.text << '"';
  }
}

TEST(TextToDouble, HasNoLengthLimit) {
  const std::string blanks(100000, ' ');
  const std::string zeros(100000, '0');
  EXPECT_EQ(bits_of(text_to_double(blanks + "1" + zeros + "D-100000")), 0x3FF0000000000000U);
  EXPECT_EQ(bits_of(text_to_double(blanks + "-x" + zeros)), 0x8000000000000000U);
  EXPECT_EQ(bits_of(text_to_double(blanks + "&H" + zeros + "1")), 0x3FF0000000000000U);
}

TEST(TextToDouble, ReadsTheExponentLetterDOfRandomDoubles) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    if ((bits & 0x7FF0000000000000) == 0x7FF0000000000000) continue;
    char text[40];
    const auto value = std::bit_cast<double>(bits);
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    for (char* c = text; c != end; ++c) {
      if (*c == 'e') *c = (i % 2 == 0) ? 'D' : 'd';
    }
    ASSERT_EQ(bits_of(text_to_double({text, end})), bits) << std::string_view(text, end);
  }
}

struct TokenRow {
  std::string_view token;
  bool fractional;
  std::int32_t int32;
  std::uint32_t float32_bits;
};

constexpr std::int32_t int32_min = -2147483647 - 1;

constexpr TokenRow token_rows[] = {
    {"12", false, 12, 0x41400000},
    {"-7", false, -7, 0xC0E00000},
    {"&HFF", false, 255, 0x437F0000},
    {"&HFFFFFFF", false, 268435455, 0x4D800000},     // n = 9: the int32 route
    {"&HFFFFFFFF", false, -1, 0x4F800000},           // n = 10: the int64 route, 2^32
    {"&HFFFFFFFFFFFFFFFF", false, -1, 0xBF800000},   // n = 18
    {"&H10000000000000000", false, 0, 0x00000000},   // n = 19, but "&": the int64 route
    {"4294967296", false, -1, 0x4F800000},           // n = 10
    {"3000000000", false, -1294967296, 0x4F32D05E},  //
    {"-4294967296", false, -1, 0xCF800000},          // 32 bits: "-" + a big magnitude
    {"12abc", false, 12, 0x41400000},                //
    {"", false, 0, 0x00000000},                      //
    {"-", false, 0, 0x00000000},                     // +0.0
    {"inf", false, 0, 0x00000000},                   // words only in the double scan
    {"0x1F", false, 0, 0x00000000},                  //
    {"\xEF\xBB\xBF"
     "12",
     false, 0, 0x00000000},                           // a byte-order mark is no blank
    {"  &HFFFFFFFFFFFFFFFF", false, -1, 0x00000000},  // n = 20, first character a blank
    {"123456789", false, 123456789, 0x4CEB79A3},      // n = 9
    {"16777217", false, 16777217, 0x4B800000},        // 2^24 + 1: a tie, to even
    {"576460786663161857", false, -1, 0x5D000001},    // n = 18: one rounding, 2^59 + 2^36
    {"0576460786663161857", false, -1, 0x5D000000},   // n = 19: two roundings, 2^59
    {"12345678901234567890", false, -1, 0x5F2B54AA},  // n = 20: the double route
    {"-0000000000000000000", false, 0, 0x80000000},   // n = 20: a double zero keeps its sign
    {"2.5", true, 2, 0x40200000},                     // ties to even
    {"3.5", true, 4, 0x40600000},                     //
    {"-2.5", true, -2, 0xC0200000},                   //
    {"0.5", true, 0, 0x3F000000},                     //
    {"1.5E2", true, 150, 0x43160000},                 //
    {"1E", true, 1, 0x3F800000},                      //
    {"0.1", true, 0, 0x3DCCCCCD},                     //
    {"1.00000005960464477550", true, 1, 0x3F800000},  // double rounding lands on 1
    {"0x1E", true, 30, 0x41F00000},                   //
    {"1e10", true, int32_min, 0x501502F9},            //
    {"2147483647.5", true, int32_min, 0x4F000000},    // rounds to 2^31, beyond int32
    {"-2147483648.5", true, int32_min, 0xCF000000},   // a tie, to the even -2^31
    {"1e39", true, int32_min, 0x7F800000},            //
    {"1e400", true, int32_min, 0x7F800000},           //
    {"-0.0", true, 0, 0x80000000},                    //
    {"nan", true, int32_min, 0xFFC00000},             // the NaN keeps its sign bit
    {"-x", true, 0, 0x80000000},                      // no number after "-": -0.0
    {"1.5D2", true, 150, 0x3FC00000},                 // the float32 route reads D as a letter
    {"&HFF", true, 255, 0x00000000},                  // ... and knows no prefix
};

TEST(TokenToInt32, RoundsFractionalItemsToEvenAndReadsOthersAsInt32) {
  for (const auto& row : token_rows) {
    EXPECT_EQ(token_to_int32(row.token, row.fractional), row.int32)
        << '"' << row.token << "\" fractional " << row.fractional;
  }
}

TEST(TokenToFloat32, TakesTheRouteThatTheFlagAndTheLengthChoose) {
  for (const auto& row : token_rows) {
    EXPECT_EQ(bits_of(token_to_float32(row.token, row.fractional)), row.float32_bits)
        << '"' << row.token << "\" fractional " << row.fractional;
  }
}

TEST(TokenToFloat32, RoundsTheSameIntegerOnceOrTwice) {
  // 2^59 + 2^35 + 1: by way of a double an exact tie, going to the even 2^59;
  // directly from the int64 the nearest float32, 2^59 + 2^36.
  const double through_double = text_to_double("&H0800000800000001");
  EXPECT_EQ(bits_of(Extended::from_double(through_double).to_float32()), 0x5D000000U);
  EXPECT_EQ(bits_of(token_to_float32("&H0800000800000001", false)), 0x5D000001U);
}

TEST(TokenToFloat32, RoundTripsRandomFloat32) {
  std::mt19937 random(11);
  for (int i = 0; i < 100000; ++i) {
    std::uint32_t bits = random();
    if (i % 8 == 0) bits &= 0x807FFFFF;  // subnormals and zeros too
    if ((bits & 0x7F800000) == 0x7F800000) continue;
    const auto value = std::bit_cast<float>(bits);
    char text[40];
    const std::string_view shortest(text, std::to_chars(text, text + sizeof text, value).ptr);
    ASSERT_EQ(bits_of(token_to_float32(shortest, true)), bits) << shortest;
    const std::string_view nine_digits(
        text, std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 8).ptr);
    ASSERT_EQ(bits_of(token_to_float32(nine_digits, true)), bits) << nine_digits;
  }
}

TEST(TextToInt, WrapsPrefixedDigitsAndSaturatesDecimalText) {
  struct Row {
    std::string_view text;
    std::int32_t int32;
    std::int64_t int64;
  };
  constexpr Row rows[] = {
      {"  -7", -7, -7},
      {"\t7", 7, 7},                            // the decimal scan skips a tab
      {"&HFFFFFFFF", -1, 4294967295},           //
      {"&H1FFFFFFFF", -1, 8589934591},          // a ninth digit shifts the highest out
      {"3000000000", -1294967296, 3000000000},  //
      {"4294967296", -1, 4294967296},           // 32 bits saturate
      {"-4294967296", -1, -4294967296},         //
      {"9223372036854775808", -1, INT64_MIN},   // 2^63 wraps to -2^63
      {"&o777", 511, 511},                      //
      {"&B102", 2, 2},                          // the digit 2 ends the number
      {"&", 0, 0},                              //
      {"& 1", 0, 0},                            // "&" + the octal digit blank: none
      {"\t&HFF", 0, 0},                         // a tab is not dropped before "&"
      {"-&H1", 0, 0},                           //
  };
  for (const auto& row : rows) {
    EXPECT_EQ(text_to_int32(row.text), row.int32) << '"' << row.text << '"';
    EXPECT_EQ(text_to_int64(row.text), row.int64) << '"' << row.text << '"';
  }
}

TEST(RadixValue, KeepsTheLowBitsOfTheWidth) {
  struct Row {
    std::string_view digits;
    int base;
    int width;
    std::uint64_t value;
  };
  constexpr Row rows[] = {
      {"ff", 16, 32, 255},                                //
      {"aBcD", 16, 64, 0xABCD},                           //
      {"FFFFFFFFF", 16, 32, 0xFFFFFFFF},                  // the low 32 bits remain
      {"123456789", 16, 32, 0x23456789},                  //
      {"1FFFFFFFFFFFFFFFF", 16, 64, 0xFFFFFFFFFFFFFFFF},  // the low 64 bits remain
      {"17", 8, 32, 15},                                  //
      {"129", 8, 32, 10},                                 // 9 ends the number
      {"77777777777", 8, 32, 0xFFFFFFFF},                 // 33 bits, the top one lost
      {"101", 2, 64, 5},                                  //
      {"1"
       "00000000000000000000000000000000",
       2, 32, 0},         // 2^32 wraps to 0
      {"12", 2, 32, 1},   //
      {"g", 16, 32, 0},   //
      {"-1", 16, 64, 0},  // no sign
      {" 1", 16, 64, 0},  // no blank
      {"", 8, 32, 0},     //
  };
  for (const auto& row : rows) {
    EXPECT_EQ(radix_value(row.digits, row.base, row.width), row.value)
        << '"' << row.digits << "\" base " << row.base << " width " << row.width;
  }
}

// Any base and width give a value (a negative width used to shift by a
// negative amount).
TEST(RadixValue, AnyBaseAndWidth) {
  struct Row {
    std::string_view digits;
    int base;
    int width;
    std::uint64_t value;
  };
  constexpr Row rows[] = {
      {"ff", 16, -1, 0},                                                  //
      {"ff", 16, std::numeric_limits<int>::min(), 0},                     //
      {"ff", 16, 0, 0},                                                   //
      {"ff", 16, 1, 1},                                                   //
      {"ff", 16, 4, 15},                                                  //
      {"1FFFFFFFFFFFFFFFF", 16, 65, 0xFFFFFFFFFFFFFFFF},                  //
      {"ff", 16, std::numeric_limits<int>::max(), 255},                   //
      {"7", 1, 32, 0},                                                    // no digit is below 1
      {"0", 0, 32, 0},                                                    //
      {"7", -8, 32, 0},                                                   //
      {"7", std::numeric_limits<int>::min(), 64, 0},                      //
      {"fg", 36, 64, 15},                                                 // g is no digit
      {"10", std::numeric_limits<int>::max(), 64, 2147483647},            //
      {"1000", std::numeric_limits<int>::max(), 64, 0x400000017FFFFFFF},  // (2^31 - 1)^3 wraps
  };
  for (const auto& row : rows) {
    EXPECT_EQ(radix_value(row.digits, row.base, row.width), row.value)
        << '"' << row.digits << "\" base " << row.base << " width " << row.width;
  }
}

// Sets a locale whose decimal point is a comma, for the test's lifetime.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE"}) {
      if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_ALL, "C");
  }
  ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
  const char* name() const { return name_; }

 private:
  const char* name_ = nullptr;
};

TEST(NumericText, IgnoresTheLocale) {
  const auto convert = [] {
    return std::string(std::to_string(bits_of(text_to_double("1.5"))) + " " +
                       std::to_string(bits_of(text_to_double("1,5"))) + " " +
                       std::to_string(bits_of(text_to_double("1.5D-1"))) + " " +
                       std::to_string(bits_of(text_to_double("0x1.8p1"))) + " " +
                       std::to_string(bits_of(token_to_float32("0.1", true))) + " " +
                       std::to_string(bits_of(token_to_float32("12345678901234567890", false))) +
                       " " + std::to_string(token_to_int32("2.5", true)));
  };
  std::setlocale(LC_ALL, "C");
  const std::string in_c_locale = convert();
  std::string in_comma_locale;
  {
    const DecimalCommaLocale locale;
    if (locale.name() == nullptr) {
      GTEST_SKIP() << testing::system_family() << ": " << testing::decimal_comma_locale_hint();
    }
    std::printf("decimal-comma locale: %s\n", locale.name());
    in_comma_locale = convert();
    EXPECT_EQ(bits_of(text_to_double("1,5")), 0x3FF0000000000000U) << locale.name();
  }
  EXPECT_EQ(in_comma_locale, in_c_locale);
  EXPECT_EQ(bits_of(text_to_double("1.5")), 0x3FF8000000000000U);
}

}  // namespace
}  // namespace startoffset
