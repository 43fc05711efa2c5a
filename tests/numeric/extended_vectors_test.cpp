// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Every line of the TestFloat vector files in tests/data/extended/ through
// the model, result bits compared exactly (the flags column is not
// modelled). Each file is read once; the number of lines checked must be
// the number the file is known to hold, so a truncated or unreadable file
// fails instead of passing quietly.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/extended.h"

namespace startoffset {
namespace {

// A file that cannot be opened is not reported here: the stream inserts nothing, the text comes
// back empty, and the line count in check_lines fails instead.
std::string read_vector_file(const char* name) {
  const std::string path = std::string(STARTOFFSET_TEST_DATA_DIR) + "/extended/" + name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The space-separated fields of every line.
std::vector<std::vector<std::string_view>> split_lines(std::string_view text) {
  std::vector<std::vector<std::string_view>> lines;
  // A newline at the end of the text adds no extra line, while an empty line in the middle becomes
  // one without fields, which the field count in check_lines then rejects.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string_view> fields;
    // Two spaces in a row give an empty field between them; a single space at the end of the line
    // gives none.
    while (!line.empty()) {
      const std::size_t space = line.find(' ');
      fields.push_back(line.substr(0, space));
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    lines.push_back(fields);
  }
  return lines;
}

// Takes bare digits without a "0x" prefix. A malformed field fails the test without stopping it,
// and the value read so far, or 0, is returned.
std::uint64_t hex(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // The end must be compared too: from_chars reads "12G4" as 0x12 without an error and merely
  // stops at the G.
  EXPECT_TRUE(error == std::errc() && end == digits.data() + digits.size()) << digits;
  return value;
}

// Four digits of sign and exponent, then sixteen of significand: 3FFF8000000000000000 is 1.0, with
// sign_exp 0x3FFF and sig 0x8000000000000000.
Extended hex_extended(std::string_view digits) {
  EXPECT_EQ(digits.size(), 20U) << digits;
  return {static_cast<std::uint16_t>(hex(digits.substr(0, 4))), hex(digits.substr(4))};
}

// The inverse of hex_extended, in the files' own layout. Its text is never empty, so a check that
// returns it cannot be mistaken for agreement.
std::string show(Extended x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X%016llX", static_cast<unsigned>(x.sign_exp),
                static_cast<unsigned long long>(x.sig));
  return text;
}

// A vector file: its text and the fields of each line, which point into it.
struct VectorFile {
  const char* name;
  // Owns the characters that `lines` views, so it must stay unchanged for as long as the fields
  // are used.
  std::string text;
  std::vector<std::vector<std::string_view>> lines;
};

VectorFile load(const char* name) {
  VectorFile file{name, read_vector_file(name), {}};
  // Splits the stored string, not the reader's temporary, whose end would leave every field
  // dangling.
  file.lines = split_lines(file.text);
  return file;
}

// Runs `check` on every line (it returns the model's result as text, or ""
// when it agrees) and reports the count.
void check_lines(const VectorFile& file, std::size_t expected_lines, std::size_t fields,
                 const std::function<std::string(const std::vector<std::string_view>&)>& check,
                 const std::string& label = "") {
  std::size_t agree = 0, reported = 0;
  for (const auto& line : file.lines) {
    // Comes before the check, which indexes the fields without testing their number. A mismatch
    // leaves this function at once, so the totals below are not reached.
    ASSERT_EQ(line.size(), fields) << file.name << ": malformed line";
    const std::string got = check(line);
    if (got.empty()) {
      ++agree;
    } else if (++reported <= 5) {
      // Only the first five disagreements are written out; later ones still lower `agree` and fail
      // the final comparison.
      std::string shown;
      for (auto field : line) shown += std::string(field) + " ";
      ADD_FAILURE() << file.name << label << ": " << shown << "-> model " << got;
    }
  }
  std::printf("%s%s: %zu lines, %zu agree\n", file.name, label.c_str(), file.lines.size(), agree);
  // Needed beside the next comparison, which an empty file would pass with 0 of 0.
  EXPECT_EQ(file.lines.size(), expected_lines) << file.name;
  EXPECT_EQ(agree, file.lines.size()) << file.name << label;
}

void check_file(const char* name, std::size_t expected_lines, std::size_t fields,
                const std::function<std::string(const std::vector<std::string_view>&)>& check) {
  check_lines(load(name), expected_lines, fields, check);
}

using Binary = Extended (*)(Extended, Extended);

// The four fields are both operands, the expected result and the flags, which stay unread.
void check_binary(const VectorFile& file, std::size_t expected_lines, Binary op,
                  const std::string& label = "") {
  check_lines(
      file, expected_lines, 4,
      [op](const auto& f) {
        const Extended z = op(hex_extended(f[0]), hex_extended(f[1]));
        return z == hex_extended(f[2]) ? std::string() : show(z);
      },
      label);
}

Extended add(Extended a, Extended b) { return a + b; }
Extended subtract(Extended a, Extended b) { return a - b; }
Extended multiply(Extended a, Extended b) { return a * b; }
Extended divide(Extended a, Extended b) { return a / b; }

TEST(ExtendedVectors, Add) { check_binary(load("extF80_add.txt"), 46464, add); }
TEST(ExtendedVectors, Subtract) { check_binary(load("extF80_sub.txt"), 46464, subtract); }
TEST(ExtendedVectors, Multiply) { check_binary(load("extF80_mul.txt"), 46464, multiply); }
TEST(ExtendedVectors, Divide) { check_binary(load("extF80_div.txt"), 46464, divide); }

// The NaN pairs hold for all four operations alike.
TEST(ExtendedVectors, NanPairsEveryOperation) {
  // Loaded once for all four operations; the labels tell their reports apart.
  const VectorFile file = load("extF80_nanpairs.txt");
  check_binary(file, 11648, add, " as add");
  check_binary(file, 11648, subtract, " as sub");
  check_binary(file, 11648, multiply, " as mul");
  check_binary(file, 11648, divide, " as div");
}

TEST(ExtendedVectors, Floor) {
  check_file("extF80_roundToInt_rmin.txt", 37696, 3, [](const auto& f) {
    const Extended z = floor(hex_extended(f[0]));
    return z == hex_extended(f[1]) ? std::string() : show(z);
  });
}

TEST(ExtendedVectors, ToInt32) {
  check_file("extF80_to_i32.txt", 37696, 3, [](const auto& f) {
    // Made unsigned before it meets the 64-bit value of hex: -1 becomes FFFFFFFF as in the file,
    // where a signed value would widen to FFFFFFFFFFFFFFFF and differ.
    const auto z = static_cast<std::uint32_t>(hex_extended(f[0]).to_int32());
    return z == hex(f[1]) ? std::string() : std::to_string(z);
  });
}

TEST(ExtendedVectors, ToFloat32) {
  check_file("extF80_to_f32.txt", 37696, 3, [](const auto& f) {
    // Compared as bits, because as floats a NaN would equal nothing and -0 would equal +0.
    const auto z = std::bit_cast<std::uint32_t>(hex_extended(f[0]).to_float32());
    return z == hex(f[1]) ? std::string() : std::to_string(z);
  });
}

TEST(ExtendedVectors, FromFloat32) {
  check_file("f32_to_extF80.txt", 8800, 3, [](const auto& f) {
    const Extended z =
        Extended::from_float32(std::bit_cast<float>(static_cast<std::uint32_t>(hex(f[0]))));
    return z == hex_extended(f[1]) ? std::string() : show(z);
  });
}

TEST(ExtendedVectors, FromDouble) {
  check_file("f64_to_extF80.txt", 26112, 3, [](const auto& f) {
    // The 64 bits of hex fit a double as they are; the float32 test has to narrow them first,
    // since bit_cast needs equal sizes.
    const Extended z = Extended::from_double(std::bit_cast<double>(hex(f[0])));
    return z == hex_extended(f[1]) ? std::string() : show(z);
  });
}

TEST(ExtendedVectors, FromInt32) {
  check_file("i32_to_extF80.txt", 15500, 3, [](const auto& f) {
    // The cast keeps the low 32 bits as two's complement, so FFFFFFFF is read as -1.
    const Extended z = Extended::from_int32(static_cast<std::int32_t>(hex(f[0])));
    return z == hex_extended(f[1]) ? std::string() : show(z);
  });
}

}  // namespace
}  // namespace startoffset
