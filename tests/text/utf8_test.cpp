// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace startoffset {
namespace {

// The reader at the edges where the generalised form and UTF-8 proper part:
// the surrogates' range and its neighbours, read from inside a text.
TEST(Utf8Sequence, SurrogatesAreSequencesOfTheGeneralisedFormOnly) {
  struct Row {
    std::string_view text;
    std::size_t at;
    char32_t value;
    std::size_t length;        // in the generalised form
    std::size_t valid_length;  // in UTF-8 proper
  };
  const Row rows[] = {
      {"a\xED\x9F\xBFz", 1, 0xD7FF, 3, 3},  // the last character before them
      {"a\xED\xA0\x80z", 1, 0xD800, 3, 0},
      {"a\xED\xBF\xBFz", 1, 0xDFFF, 3, 0},
      {"a\xEE\x80\x80z", 1, 0xE000, 3, 3},  // the first one after them
      {"\xC3\xA9\xF0\x9F\x8E\x99", 2, 0x1F399, 4, 4},
      {"\xC3\xA9\xF0\x9F\x8E", 2, 0, 0, 0},  // cut short by the text's end
  };
  for (const Row& row : rows) {
    const Utf8Sequence sequence = utf8_sequence_at(row.text, row.at);
    EXPECT_EQ(sequence.length, row.length) << row.text;
    if (row.length != 0) {
      EXPECT_EQ(sequence.value, row.value) << row.text;
    }
    EXPECT_EQ(valid_utf8_length(row.text, row.at), row.valid_length) << row.text;
  }
}

}  // namespace
}  // namespace startoffset
