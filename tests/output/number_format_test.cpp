// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "output/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

namespace startoffset {
namespace {

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct FormatRow {
  std::uint32_t bits;
  const char* text;
};

// One row per rule of the "%g" conversion at precision 7 and the handling
// around it.
constexpr FormatRow format_rows[] = {
    {0x00000000, " 0"},             // zero
    {0x80000000, "-0"},             // negative zero: the minus sign takes the blank's place
    {0x40200000, " 2.5"},           //
    {0xC1BC0000, "-23.5"},          // no blank before a minus sign
    {0x4996B438, " 1234567"},       // seven digits, no exponent
    {0x4B3C614E, " 1.234568e+07"},  // 12345678: exponent form, two exponent digits
    {0x38D1B717, " 0.0001"},        // the float32 nearest 0.0001 keeps the fixed form
    {0x38D1B716, " 9.999999e-05"},  // just below it the exponent form
    {0x3DCCCCCD, " 0.1"},           // the float32 nearest 0.1
    {0x3EAAAAAB, " 0.3333333"},     // the float32 nearest 1/3
    {0x42C90000, " 100.5"},         // no trailing zeros
    {0x42C80000, " 100"},           // no bare decimal point
    {0x41149B93, " 9.287982"},      // the run's span
    {0x4393F188, " 295.887"},       // the run's start offset
    {0x7F800000, " inf"},           //
    {0xFF800000, "-inf"},           //
    {0x7FC00000, " nan"},           // quiet NaN, sign bit clear
    {0xFFC00000, "-nan"},           // quiet NaN, sign bit set: the default NaN
    {0x7FFFFFFF, " nan"},           // quiet NaN with every payload bit
    {0xFFC00001, "-nan"},           // quiet NaN with a payload
    {0x7F800001, " nan"},           // signalling NaN, sign bit clear
    {0xFF800001, "-nan"},           // signalling NaN, sign bit set
    {0xFFBFFFFF, "-nan"},           // signalling NaN with every payload bit
    {0x00000001, " 1.401298e-45"},  // smallest subnormal
    {0xFF7FFFFF, "-3.402823e+38"},  // largest magnitude
};

TEST(NumberFormat, Float32TextIsPercentGAtPrecision7WithABlankForTheSign) {
  for (const auto& row : format_rows) {
    EXPECT_EQ(float32_to_text(from_bits(row.bits)), row.text) << std::hex << row.bits;
  }
}

TEST(NumberFormat, Float32TextIsNeverEmptyNorLongerThan13) {
  // Every exponent decade from the subnormals to the largest value, negative
  // and positive: the bound that lets one conversion serve the console line.
  for (std::uint32_t bits = 0x00000001; bits < 0x7F800000; bits += 0x00C0FFEE) {
    for (const std::uint32_t sign : {0U, 0x80000000U}) {
      const std::string text = float32_to_text(from_bits(bits | sign));
      EXPECT_FALSE(text.empty()) << std::hex << (bits | sign);
      EXPECT_LE(text.size(), 13U) << std::hex << (bits | sign);
    }
  }
}

TEST(NumberFormat, TrimLeadingBlanksRemovesOnlyBlanks) {
  struct Row {
    const char* text;
    const char* trimmed;
  };
  constexpr Row rows[] = {
      {"   276.5", "276.5"},  // several blanks at once
      {"\t 5", "\t 5"},       // a tab stops the trimming
      {" 1 2 ", "1 2 "},      // inner and trailing blanks stay
      {"   ", ""},            // all blanks
      {"", ""},               //
  };
  for (const auto& row : rows) EXPECT_EQ(trim_leading_blanks(row.text), row.trimmed);
}

TEST(NumberFormat, OutputItemOfTheRun) {
  EXPECT_EQ(trim_leading_blanks(float32_to_text(295.886962890625F)), "295.887");
  EXPECT_EQ(trim_leading_blanks(float32_to_text(-23.5F)), "-23.5");
  EXPECT_EQ(trim_leading_blanks(float32_to_text(std::numeric_limits<float>::quiet_NaN())), "nan");
}

}  // namespace
}  // namespace startoffset
