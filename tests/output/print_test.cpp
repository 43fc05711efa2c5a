// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "output/print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "files/directory_files.h"
#include "support/recording_console.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

using testing::RecordingConsole;

class PrintTest : public ::testing::Test {
 protected:
  // A new table whose console starts at this column with this width.
  void use_console(std::int32_t column, std::uint32_t width) {
    channels_.reset();
    console_ = std::make_unique<RecordingConsole>(ConsoleStart{column, width});
    channels_ = std::make_unique<ChannelTable>(platform_file_system(), *console_);
  }
  ChannelTable& channels() { return *channels_; }
  const std::string& console_bytes() const { return console_->written; }

 private:
  std::unique_ptr<RecordingConsole> console_;
  std::unique_ptr<ChannelTable> channels_;
};

struct Item {
  float value;
  PrintFlags flags;
};

// The run's four numbers with the run's flags.
const std::vector<Item> run_items = {{9.28798198699951171875F, 0x12},
                                     {143512.0F, 0x12},
                                     {2107.35595703125F, 0x12},
                                     {295.886962890625F, 0x11}};

// NOLINTNEXTLINE(modernize-return-braced-init-list): braces would pick the list constructor
std::string blanks(std::size_t count) { return std::string(count, ' '); }

struct ConsoleCase {
  const char* name;
  std::int32_t column;
  std::uint32_t width;
  std::vector<Item> items;
  std::string bytes;
};

const ConsoleCase console_cases[] = {
    {"run_at_column_0", 0, 80, run_items,
     " 9.287982" + blanks(5) + " 143512" + blanks(7) + " 2107.356" + blanks(5) + " 295.887\r\n"},
    // Redirected output starts at column -1: the first pad is one longer.
    {"run_redirected", -1, 80, run_items,
     " 9.287982" + blanks(6) + " 143512" + blanks(7) + " 2107.356" + blanks(5) + " 295.887\r\n"},
    // On 40 columns only the zones at 0 and 14 fit.
    {"run_on_40_columns", 0, 40, run_items,
     " 9.287982" + blanks(5) + " 143512\r\n 2107.356" + blanks(5) + " 295.887\r\n"},
    // A zone fits when it ends at the width exactly: on 29 columns the zone
    // at 14 is the last, on 43 the one at 28, on 57 the one at 42.
    {"run_on_29_columns", 0, 29, run_items,
     " 9.287982" + blanks(5) + " 143512\r\n 2107.356" + blanks(5) + " 295.887\r\n"},
    {"run_on_43_columns", 0, 43, run_items,
     " 9.287982" + blanks(5) + " 143512" + blanks(7) + " 2107.356\r\n 295.887\r\n"},
    {"run_on_57_columns", 0, 57, run_items,
     " 9.287982" + blanks(5) + " 143512" + blanks(7) + " 2107.356" + blanks(5) + " 295.887\r\n"},
    // A text that ends on a zone boundary gets a whole zone of blanks.
    {"boundary_gets_a_full_zone",
     6,
     80,
     {{-1234567.0F, 0x12}, {1.0F, 0x10}},
     "-1234567" + blanks(14) + " 1"},
    // On 80 columns the zone at column 70 does not fit: the pad ends the line.
    {"pad_from_column_56_ends_line",
     50,
     80,
     {{1.0F, 0x12}, {2.0F, 0x12}, {3.0F, 0x10}},
     " 1" + blanks(4) + " 2\r\n 3"},
    // Below 14 columns the unsigned comparison never cuts a zone off.
    {"narrow_console_keeps_zones", 0, 10, {{1.0F, 0x12}, {2.0F, 0x10}}, " 1" + blanks(12) + " 2"},
    {"line_end_flags", 0, 80, {{1.0F, 0x13}, {2.0F, 0x15}, {3.0F, 0x06}}, " 1\r\n 2\r\n 3\r\n"},
    {"flags_without_action", 0, 80, {{1.0F, 0x10}, {2.0F, 0x00}, {3.0F, 0x18}}, " 1 2 3"},
};

TEST_F(PrintTest, ZonesAndLineEndsFromTheConsolesStart) {
  for (const auto& test_case : console_cases) {
    SCOPED_TRACE(test_case.name);
    use_console(test_case.column, test_case.width);
    for (const auto& item : test_case.items) print_float32(channels(), 0, item.value, item.flags);
    EXPECT_EQ(console_bytes(), test_case.bytes);
  }
}

TEST_F(PrintTest, ConsoleColumnWrapsAtLineWidth) {
  use_console(0, 80);
  print_text(channels(), 0, std::string(80, 'x'), 0x10);
  EXPECT_EQ(channels().channel_position(0)->column, 0);
  print_text(channels(), 0, "abc", 0x12);  // from column 3 the next zone starts at 14
  EXPECT_EQ(console_bytes().substr(80), "abc" + blanks(11));
}

// On 14 to 28 columns no zone but the first fits: an item that ends exactly
// at the line's end (the column back at 0) is followed by a line end, never
// by nothing, and so is one that ends short of it.
TEST_F(PrintTest, NarrowConsolesEndTheLineAfterEachZonedItem) {
  for (std::uint32_t width = 14; width <= 28; ++width) {
    SCOPED_TRACE(std::to_string(width) + " columns");
    use_console(0, width);
    print_text(channels(), 0, std::string(width, 'x'), 0x12);
    print_text(channels(), 0, "y", 0x12);
    print_text(channels(), 0, "z", 0x10);
    EXPECT_EQ(console_bytes(), std::string(width, 'x') + "\r\ny\r\nz");
  }
}

TEST_F(PrintTest, ChannelsWithoutRecordWriteNothing) {
  use_console(0, 80);
  for (const std::int32_t channel : {256, -2, 7}) {
    print_float32(channels(), channel, 1.0F, 0x12);
    print_float32(channels(), channel, 1.0F, 0x11);
    print_text(channels(), channel, "text", 0x01);
  }
  EXPECT_EQ(console_bytes(), "");
}

TEST_F(PrintTest, FileChannelKeepsZonesAndHasNoLineWidth) {
  use_console(0, 80);
  const auto path = std::filesystem::path(STARTOFFSET_TEST_WORK_DIR) / "print_zones.txt";
  ASSERT_EQ(channels().open_channel(path.string(), ChannelMode::output, 1), StatusCode::ok);
  for (int i = 0; i < 7; ++i) print_float32(channels(), 1, static_cast<float>(i), 0x12);
  print_text(channels(), 1, "", 0x10);       // an empty text writes nothing
  print_text(channels(), 1, "-23.5", 0x11);  // a text goes out unchanged
  ASSERT_EQ(channels().close_channel(1), StatusCode::ok);
  std::string expected;
  for (int i = 0; i < 7; ++i) expected += " " + std::to_string(i) + blanks(12);
  EXPECT_EQ(testing::read_file(path), expected + "-23.5\r\n");
  EXPECT_EQ(console_bytes(), "");
}

}  // namespace
}  // namespace startoffset
