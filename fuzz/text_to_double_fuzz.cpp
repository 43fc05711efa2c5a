// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Number text from the command line: the arguments (the input split at NUL
// bytes) joined into the command text and converted, and the same bytes as a
// parameter-file token through both item conversions, each against a
// reference.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "input/numeric_text.h"
#include "run/command_line.h"
#include "run/run.h"

namespace {

using startoffset::text_to_double;
using startoffset::text_to_int32;
using startoffset::text_to_int64;
using startoffset::token_to_float32;
using startoffset::token_to_int32;

constexpr bool compare_with_c_library =
#if defined(__GLIBC__)
    true;
#else
    false;
#endif

void check(bool condition) {
  if (!condition) std::abort();
}

// The C library's strtod of the text (which holds no zero byte before its
// end, or is read up to it), with the tool's results where the two differ
// by design: text without a number gives +0.0, or -0.0 when it begins (after
// white space) with "-" and something follows; nan reads as a NaN.
double reference_strtod(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str()) return value;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  return i + 1 < text.size() && text[i] == '-' ? -0.0 : 0.0;
}

// Bit for bit, except that any NaN matches any NaN: the NaN's bits are the
// tool's own (and checked by its unit tests).
template <class Float>
void check_same(Float actual, Float expected) {
  using Bits = std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>;
  if (std::isnan(expected)) {
    check(std::isnan(actual));
  } else {
    check(std::bit_cast<Bits>(actual) == std::bit_cast<Bits>(expected));
  }
}

// A parameter-file token through both item conversions. A fractional token
// is the C strtod of the token itself, rounded to float32 by the host (IEEE
// rounding, ties to even), and to int32 by rounding text_to_double's value
// to the nearest integer, ties to even.
void check_token(std::string_view token) {
  const double value = text_to_double(token);
  const double whole = std::nearbyint(value);
  const std::int32_t expected_int32 =
      std::isfinite(whole) && whole >= -2147483648.0 && whole <= 2147483647.0
          ? static_cast<std::int32_t>(whole)
          : INT32_MIN;
  check(token_to_int32(token, true) == expected_int32);
  check(token_to_int32(token, false) == text_to_int32(token));
  if (compare_with_c_library) {
    check_same(token_to_float32(token, true),
               static_cast<float>(reference_strtod(std::string(token))));
    // The integer routes round the exact integer once, as the host does.
    const float integer_route =
        token.size() <= 9 ? static_cast<float>(text_to_int32(token))
                          : (token.size() <= 18 || token.front() == '&'
                                 ? static_cast<float>(text_to_int64(token))
                                 : static_cast<float>(reference_strtod(std::string(token))));
    check_same(token_to_float32(token, false), integer_route);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(bytes.substr(start, end - start));
  }
  words.push_back(bytes.substr(start));
  std::vector<const char*> arguments;
  arguments.reserve(words.size());
  for (const auto& word : words) arguments.push_back(word.c_str());
  const std::string text = startoffset::command_text(arguments);
  check(text.empty() || (text.front() != ' ' && text.back() != ' '));
  const double offset = text_to_double(text);

  // Decimal and hexadecimal text must read as the GNU C library reads it in
  // the C locale, to the last bit, once every D has become E and every d e
  // (that library rounds correctly; the check is left out on other
  // systems). Text without a number, and nan, follow the tool's own rules.
  if (compare_with_c_library && (text.size() < 2 || text.front() != '&') && text.size() < 400) {
    std::string copy = text;
    for (char& c : copy) {
      if (c == 'D' || c == 'd') ++c;
    }
    check_same(offset, reference_strtod(copy));
  }

  if (size <= 67) check_token(bytes);
  return 0;
}
