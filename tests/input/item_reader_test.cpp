// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "input/item_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "channels/channels.h"
#include "files/directory_files.h"
#include "support/recording_console.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

using namespace std::string_view_literals;
using testing::RecordingConsole;

// A file under the scratch directory, unique to the running test.
std::string write_file(std::string_view bytes) { return testing::scratch_file("items.txt", bytes); }

class ItemReaderTest : public ::testing::Test {
 protected:
  // Opens the file on channel 1 and reads `count` items, each in its own
  // input statement, as the run does. `at_end` gets, for each item, whether
  // the input had ended before it began.
  std::vector<ScannedItem> items_of(std::string_view file, std::size_t count,
                                    std::size_t limit = item_limit,
                                    std::vector<bool>* at_end = nullptr) {
    EXPECT_EQ(channels.open_channel(write_file(file), ChannelMode::input, 1), StatusCode::ok);
    std::vector<ScannedItem> items;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(reader.begin_input(1), StatusCode::ok);
      items.push_back(reader.scan_item(limit));
      EXPECT_EQ(items.back().text[items.back().length], '\0');
      if (at_end != nullptr) at_end->push_back(reader.state().item_at_end);
    }
    EXPECT_EQ(channels.close_channel(1), StatusCode::ok);
    return items;
  }

  // The texts of the items that the file gives; two more reads beyond
  // `expected` must give empty items, the last of which finds the input
  // ended.
  void expect_items(std::string_view file, const std::vector<std::string_view>& expected) {
    SCOPED_TRACE(::testing::PrintToString(std::string(file)));
    std::vector<bool> at_end;
    const auto items = items_of(file, expected.size() + 2, item_limit, &at_end);
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].view(), i < expected.size() ? expected[i] : "") << "item " << i;
      if (i < expected.size() || i == items.size() - 1) {
        EXPECT_EQ(at_end[i], i >= expected.size()) << "item " << i;
      }
    }
  }

  RecordingConsole console;
  ChannelTable channels{platform_file_system(), console};
  ItemReader reader{channels};
};

TEST_F(ItemReaderTest, SeparatorsCutTheFileIntoItems) {
  const struct {
    std::string_view file;
    std::vector<std::string_view> items;  // then empty items only
  } rows[] = {
      {"12 34", {"12", "34"}},
      {"12,34", {"12", "34"}},
      {"12\r\n34", {"12", "34"}},
      {"12\n34\n", {"12", "34"}},
      {"12\r34", {"12", "34"}},            // a lone CR ends a line
      {"12\r\r\n34", {"12", "34"}},        // delivered as CR LF: one line end
      {"12\r\r\r\n34", {"12", "", "34"}},  // CR, then CR LF: an empty line
      {"\r\r\n12", {"", "12"}},            // an empty line of its own
      {"12,\r\r\n34", {"12", "", "34"}},   // after a comma, as after CR LF
      {"12 \r\r\n34", {"12", "34"}},       // after blanks, one line end
      {"\"1 2\r\r\n34", {"1 2", "34"}},    // it ends a quoted item
      {"  12  \r\n", {"12"}},              // the blanks belong to the line end
      {"\t12\t34", {"12", "34"}},          //
      {"12 \t \r\n34", {"12", "34"}},      //
      {"12 ,, 34", {"12", "", "34"}},      // the second comma has no item before it
      {"1\t,2", {"1", "2"}},               // blanks before a comma belong to it
      {"1,\t2", {"1", "2"}},               // and the leading blanks of the next item
      {"1 \r2", {"1", "2"}},               // a lone CR after the blanks, then an item
      {"\r\n12\r\n34", {"", "12", "34"}},  // an empty line gives an empty item
      {"  \r\n12", {"", "12"}},            // so does a line of blanks only
      {"12,\r\n34", {"12", "", "34"}},     // and a comma at the end of a line
      {"12\r", {"12"}},                    // CR at the very end
      {"", {}},                            //
      {"12;34", {"12;34"}},                // no other separators
      {"12\x1a"
       " 34",
       {"12"}},  // the end mark ends the file
      // A line of blanks ended by a lone CR, all within one word of the
      // bulk blank skip, gives an empty item.
      {"7\n     \r  143512\n", {"7", "", "143512"}},
  };
  for (const auto& row : rows) expect_items(row.file, row.items);
}

TEST_F(ItemReaderTest, QuotesHoldSeparatorsUntilTheLineEnds) {
  const struct {
    std::string_view file;
    std::vector<std::string_view> items;
  } rows[] = {
      {"\"12\"", {"12"}},                  //
      {"\"1,5\"", {"1,5"}},                // a comma inside quotes is stored
      {"\"a b\tc\"", {"a b\tc"}},          // so are blanks and tabs
      {"\"a b\"c x", {"a bc", "x"}},       // the item goes on after the quotes close
      {"12\"3", {"12\"3"}},                // a quote after the first byte is stored
      {"\"12\n34", {"12", "34"}},          // a line end ends a quoted item
      {"\"12\r\n34\"", {"12", "34\""}},    // and the next line starts outside quotes
      {"1 \"2 3\" 4", {"1", "2 3", "4"}},  // a quote put back opens the next item
      {"\"\"\"5\"", {"5"}},                // open, close, open again: nothing stored yet
  };
  for (const auto& row : rows) expect_items(row.file, row.items);
}

TEST_F(ItemReaderTest, ExponentLettersAndTheAmpersandMark) {
  const struct {
    std::string_view file;
    std::string_view text;
    bool fractional;
  } rows[] = {
      {"12", "12", false},        //
      {"-7", "-7", false},        //
      {"1.5", "1.5", true},       //
      {"1E3", "1E3", true},       //
      {"1e3", "1e3", true},       //
      {"1D3", "1E3", true},       // D is the exponent letter E
      {"1d3", "1e3", true},       //
      {"&H1E", "&H1E", false},    // after & an E is a hexadecimal digit
      {"&HD.d", "&HD.d", false},  // and D, d and the point are left alone
      {"1.5&E", "1.5&E", true},   // the mark does not reach back
      {"1d&d", "1e&d", true},     // nor change what came before
      {"\"2.5\"", "2.5", true},   //
      {"\xef\xbb\xbf"
       "12",
       "\xef\xbb\xbf"
       "12",
       false},                                  // no byte-order mark handling
      {"\0\x80\xff"sv, "\0\x80\xff"sv, false},  // every other byte is stored
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.file)));
    const auto items = items_of(row.file, 1);
    EXPECT_EQ(items[0].view(), row.text);
    EXPECT_EQ(items[0].fractional, row.fractional);
  }
}

TEST_F(ItemReaderTest, LongItemsAreCutAtTheLimit) {
  const std::string digits(70, '1');
  const std::string at_limit(item_limit, '2');
  const struct {
    std::string file;
    std::vector<std::string_view> items;
  } rows[] = {
      {digits, {std::string_view(digits).substr(0, 67), "111"}},  // the rest is the next item
      {at_limit + ",5", {at_limit, "5"}},                         // the comma is consumed
      {at_limit + "  \r\n5", {at_limit, "5"}},                    // so are blanks and line end
      {at_limit + "\r5", {at_limit, "5"}},                        //
      {at_limit + " x", {at_limit, "x"}},                         //
      {at_limit + "\"5\"", {at_limit, "5"}},                      // the next byte is put back
      {"\"" + at_limit + "\"", {at_limit}},                       // the quote that stays opens
  };
  for (const auto& row : rows) expect_items(row.file, row.items);

  const auto items = items_of("12345 6", 3, 3);
  EXPECT_EQ(items[0].view(), "123");
  EXPECT_EQ(items[1].view(), "45");
  EXPECT_EQ(items[2].view(), "6");
}

TEST_F(ItemReaderTest, BeginInputNeedsAnOpenFileChannel) {
  ASSERT_EQ(channels.open_channel(write_file("12 34"), ChannelMode::input, 1), StatusCode::ok);
  for (const std::int32_t channel : {0, 2, 256, -1}) {
    EXPECT_EQ(reader.begin_input(channel), StatusCode::illegal_call) << channel;
  }
  EXPECT_EQ(reader.scan_item(item_limit).view(), "") << "no channel named yet";
  ASSERT_EQ(reader.begin_input(1), StatusCode::ok);
  EXPECT_EQ(reader.scan_item(item_limit).view(), "12");
  EXPECT_EQ(reader.begin_input(2), StatusCode::illegal_call);
  EXPECT_EQ(reader.scan_item(item_limit).view(), "34") << "a failed begin_input keeps the channel";
}

TEST_F(ItemReaderTest, ClosedChannelGivesEmptyItems) {
  ASSERT_EQ(channels.open_channel(write_file("12 34"), ChannelMode::input, 1), StatusCode::ok);
  ASSERT_EQ(reader.begin_input(1), StatusCode::ok);
  ASSERT_EQ(channels.close_channel(1), StatusCode::ok);
  EXPECT_EQ(reader.scan_item(item_limit).view(), "");
}

// A missing "fft.txt": the open fails, and both variables become 0.
TEST_F(ItemReaderTest, ReadersAlwaysStoreAValue) {
  EXPECT_EQ(channels.open_channel(std::string(STARTOFFSET_TEST_WORK_DIR) + "/items_no_such_fft.txt",
                                  ChannelMode::input, 1),
            StatusCode::file_not_found);
  EXPECT_EQ(reader.begin_input(1), StatusCode::illegal_call);
  std::int32_t size = 99;
  float clock = 5.5F;
  EXPECT_EQ(reader.read_int32(size), StatusCode::ok);
  EXPECT_EQ(reader.begin_input(1), StatusCode::illegal_call);
  EXPECT_EQ(reader.read_float32(clock), StatusCode::ok);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(clock, 0.0F);
}

// Each statement goes on where the previous one stopped.
TEST_F(ItemReaderTest, ReadersConvertTheItemsInOrder) {
  ASSERT_EQ(channels.open_channel(write_file("12 34\r\n\r\n56"), ChannelMode::input, 1),
            StatusCode::ok);
  std::int32_t first = -1;
  float second = -1;
  std::int32_t third = -1;
  std::int32_t fourth = -1;
  ASSERT_EQ(reader.begin_input(1), StatusCode::ok);
  EXPECT_EQ(reader.read_int32(first), StatusCode::ok);
  ASSERT_EQ(reader.begin_input(1), StatusCode::ok);
  EXPECT_EQ(reader.read_float32(second), StatusCode::ok);
  ASSERT_EQ(reader.begin_input(1), StatusCode::ok);
  EXPECT_EQ(reader.read_int32(third), StatusCode::ok);
  ASSERT_EQ(reader.begin_input(1), StatusCode::ok);
  EXPECT_EQ(reader.read_int32(fourth), StatusCode::ok);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(second, 34.0F);
  EXPECT_EQ(third, 0) << "the empty line";
  EXPECT_EQ(fourth, 56);
}

}  // namespace
}  // namespace startoffset
