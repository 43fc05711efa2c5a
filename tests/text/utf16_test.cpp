// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "text/utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace startoffset {
namespace {

struct Row {
  const char* what;
  std::string_view utf8;
  std::optional<std::u16string_view> utf16;  // nothing: the bytes are refused
};

const Row rows[] = {
    {"empty", "", u""},
    {"ASCII", "plain", u"plain"},
    {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
    {"Greek", "\xCE\xA9mega", u"\u03A9mega"},
    {"three bytes", "\xE9\x8C\xB2\xE9\x9F\xB3", u"\u9332\u97F3"},
    {"fullwidth letter and stops", "\xEF\xBD\x90lain \xEF\xBC\x8E\xEF\xBC\x8E",
     u"\uFF50lain \uFF0E\uFF0E"},
    {"outside the BMP: a pair", "x\xF0\x9F\x8E\x99", u"x\U0001F399"},
    {"the highest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"a lone high surrogate", "a\xED\xA0\x80z", std::u16string_view(u"a\xD800z", 3)},
    {"a lone low surrogate", "\xED\xBF\xBF", std::u16string_view(u"\xDFFF", 1)},
    {"low before high is no pair", "\xED\xB0\x80\xED\xA0\x80",
     std::u16string_view(u"\xDC00\xD800", 2)},
    {"a pair as two three-byte sequences", "\xED\xA0\xBD\xED\xBE\x99", std::nullopt},
    {"overlong slash", "\xC0\xAF", std::nullopt},
    {"overlong NUL", "\xC0\x80", std::nullopt},
    {"overlong three bytes", "\xE0\x80\xAF", std::nullopt},
    {"overlong four bytes", "\xF0\x82\x82\xAC", std::nullopt},
    {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
    {"a five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt},
    {"a lone continuation byte", "a\x80", std::nullopt},
    {"cut short", "caf\xC3", std::nullopt},
    {"cut short before ASCII", "\xE9\x8C" "a", std::nullopt},
    {"a Latin-1 byte", "caf\xE9", std::nullopt},
    {"0xFF", "\xFF", std::nullopt},
};

TEST(Utf16, ConvertsBothWaysOrRefuses) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::optional<std::u16string> wide = utf16_from_utf8(row.utf8);
    ASSERT_EQ(wide.has_value(), row.utf16.has_value());
    if (!wide) continue;
    EXPECT_EQ(*wide, *row.utf16);
    // Every name the system gives back converts to the bytes it came from.
    EXPECT_EQ(utf8_from_utf16(*wide), row.utf8);
  }
}

// On a screen, what the names cannot be converted from shows as U+FFFD, a
// byte at a time; the rest keeps its characters.
TEST(Utf16, DisplayShowsRefusedBytesAsReplacements) {
  EXPECT_EQ(utf16_for_display("caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(utf16_for_display("caf\xE9!"), u"caf\uFFFD!");
  EXPECT_EQ(utf16_for_display("\xC0\xAF"), u"\uFFFD\uFFFD");
  EXPECT_EQ(utf16_for_display("a\xED\xA0\x80z"), u"a\uFFFDz");
  EXPECT_EQ(utf16_for_display("\r\xF0\x9F\x8E\x99\n"), u"\r\U0001F399\n");
}

}  // namespace
}  // namespace startoffset
