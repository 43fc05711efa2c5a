// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The installed library's functions with any arguments: radix_value with any
// base and width, the number text conversions with any text, the float32
// text form with any bit pattern and the start-offset arithmetic with any
// five values. The sanitizers catch undefined behaviour; the checks here are
// the promises of the headers that hold for every argument.
//
// Input: base and width (int32 each), five float32/int32 bit patterns for
// the arithmetic, one float32 for the text form, then the text. Missing
// bytes read as zero.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "input/numeric_text.h"
#include "output/number_format.h"
#include "run/start_offset.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Reads the next four bytes of the input as the bits of a T.
class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <typename T>
  T next() {
    static_assert(sizeof(T) == 4);
    std::uint8_t bytes[4] = {};
    for (std::uint8_t& byte : bytes) {
      if (used_ < size_) byte = data_[used_++];
    }
    return std::bit_cast<T>(bytes);
  }

  std::string_view rest() const {
    return {reinterpret_cast<const char*>(data_) + used_, size_ - used_};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

void check_text_form(float value) {
  const std::string text = startoffset::float32_to_text(value);
  check(!text.empty() && text.size() <= 13);
  check(text.front() == ' ' || text.front() == '-');
  check(text.back() != '.');
  const std::string trimmed = startoffset::trim_leading_blanks(text);
  check(!trimmed.empty() && trimmed.front() != ' ');
  check(text.ends_with(trimmed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fields fields(data, size);
  const auto base = fields.next<std::int32_t>();
  const auto width = fields.next<std::int32_t>();
  const auto stamp = fields.next<float>();
  const auto rate = fields.next<float>();
  const auto block_size = fields.next<std::int32_t>();
  const auto block_count = fields.next<std::int32_t>();
  const auto offset = fields.next<float>();
  const auto shown = fields.next<float>();
  const std::string_view text = fields.rest();

  const std::uint64_t value = startoffset::radix_value(text, base, width);
  if (width <= 0) check(value == 0);
  if (width > 0 && width < 64) check(value >> width == 0);
  if (base <= 1) check(value == 0);

  static_cast<void>(startoffset::text_to_double(text));
  static_cast<void>(startoffset::text_to_int32(text));
  static_cast<void>(startoffset::text_to_int64(text));
  for (const bool fractional : {false, true}) {
    static_cast<void>(startoffset::token_to_int32(text, fractional));
    check_text_form(startoffset::token_to_float32(text, fractional));
  }

  const startoffset::StartOffsetResult result =
      startoffset::compute_start_offset(stamp, rate, block_size, block_count, offset);
  for (const float quantity : {result.span, result.mmss, result.minutes, result.seconds,
                               result.mark, result.start_offset}) {
    check_text_form(quantity);
  }
  check_text_form(shown);

  const std::string blanks_first = startoffset::trim_leading_blanks(std::string(text));
  check(text.ends_with(blanks_first));
  check(blanks_first.empty() || blanks_first.front() != ' ');
  return 0;
}
