// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "channels/channels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/directory_files.h"
#include "support/memory_file_system.h"
#include "support/platform_features.h"
#include "support/recording_console.h"
#include "support/scratch.h"

// The arrays of this test program come from here, each with its size in
// front, so that the buffers of a channel's size that are live can be
// counted: a buffer the table takes from the heap must go back there.
namespace {

std::atomic<long> live_buffers{0};
constexpr std::size_t array_header = 16;

void* new_array(std::size_t size) noexcept {
  auto* block = static_cast<unsigned char*>(std::malloc(size + array_header));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  if (size == startoffset::channel_buffer_size) ++live_buffers;
  return block + array_header;
}

void delete_array(void* array) noexcept {
  if (array == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(array) - array_header;
  if (*reinterpret_cast<std::size_t*>(block) == startoffset::channel_buffer_size) --live_buffers;
  std::free(block);
}

}  // namespace

void* operator new[](std::size_t size) {
  void* array = new_array(size);
  if (array == nullptr) throw std::bad_alloc();
  return array;
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return new_array(size);
}
void operator delete[](void* array) noexcept { delete_array(array); }
void operator delete[](void* array, std::size_t /*size*/) noexcept { delete_array(array); }
void operator delete[](void* array, const std::nothrow_t& /*tag*/) noexcept { delete_array(array); }

namespace startoffset {
namespace {

using namespace std::string_view_literals;
using testing::file_bytes;
using testing::MemoryFileSystem;
using testing::RecordingConsole;

// A path under the scratch directory, unique to the running test.
std::string work_path(std::string_view stem) {
  return testing::scratch_path("channels_" + std::string(stem));
}

std::string write_file(std::string_view stem, std::string_view bytes) {
  return testing::scratch_file("channels_" + std::string(stem), bytes);
}

// Every byte that the channel delivers until the end of its input, which
// must then hold.
std::string delivered(ChannelTable& channels, std::int32_t channel) {
  std::string bytes;
  for (int byte = channels.read_channel_byte(channel); byte != end_of_input;
       byte = channels.read_channel_byte(channel)) {
    EXPECT_GE(byte, 0);
    EXPECT_LE(byte, 255);
    bytes += static_cast<char>(byte);
  }
  EXPECT_EQ(channels.read_channel_byte(channel), end_of_input) << "the end of input must last";
  return bytes;
}

class Channels : public ::testing::Test {
 protected:
  // A new table on the platform's files, as at start-up.
  void use_real_files() {
    channels = std::make_unique<ChannelTable>(platform_file_system(), console);
  }
  // A new table on the fixture's fake, which outlives every channel opened
  // on it.
  MemoryFileSystem& use_fake_files() {
    channels.reset();
    channels = std::make_unique<ChannelTable>(fake, console);
    return fake;
  }

  RecordingConsole console{{0, 0}};
  MemoryFileSystem fake;
  std::unique_ptr<ChannelTable> channels =
      std::make_unique<ChannelTable>(platform_file_system(), console);
};

// --- Opening and closing -----------------------------------------------------

TEST_F(Channels, OpenChecksChannelNameAndFile) {
  const std::string existing = write_file("existing.txt", "12");
  const std::string missing = work_path("missing.txt");
  const std::string in_missing_directory = work_path("no-such-directory") + "/out.txt";
  const std::string created = work_path("created.txt");
  struct Row {
    std::int32_t channel;
    std::string name;
    ChannelMode mode;
    StatusCode expected;
  } rows[] = {
      {0, existing, ChannelMode::input, StatusCode::illegal_call},    // the console
      {256, existing, ChannelMode::input, StatusCode::illegal_call},  // past the table
      {-1, existing, ChannelMode::input, StatusCode::illegal_call},   //
      {255, existing, ChannelMode::input, StatusCode::ok},            // the last file channel
      {1, "", ChannelMode::input, StatusCode::illegal_call},          // empty name
      {1, "", ChannelMode::output, StatusCode::illegal_call},         //
      {1, missing, ChannelMode::input, StatusCode::file_not_found},   //
      {1, in_missing_directory, ChannelMode::output, StatusCode::file_not_found},
      {1, std::string("a\0b", 3), ChannelMode::output, StatusCode::file_not_found},
      {1, created, ChannelMode::output, StatusCode::ok},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " on " + std::to_string(row.channel));
    EXPECT_EQ(channels->open_channel(row.name, row.mode, row.channel), row.expected);
    if (row.expected == StatusCode::file_not_found) {
      EXPECT_NE(channels->last_channel_error(), "");
    }
    // Only an open that succeeded leaves something to close.
    EXPECT_EQ(channels->close_channel(row.channel),
              row.expected == StatusCode::ok ? StatusCode::ok : StatusCode::illegal_call);
  }
  EXPECT_FALSE(std::filesystem::exists("a")) << "a name is never cut at a zero byte";
  EXPECT_EQ(file_bytes(created), "");
}

TEST_F(Channels, OpenOnABusyChannelChangesNothing) {
  const std::string first = write_file("first.txt", "abc");
  const std::string second = work_path("second.txt");
  ASSERT_EQ(channels->open_channel(first, ChannelMode::input, 1), StatusCode::ok);
  EXPECT_EQ(channels->read_channel_byte(1), 'a');
  ASSERT_EQ(channels->unread_channel_byte(1, 'Z'), StatusCode::ok);

  EXPECT_EQ(channels->open_channel(second, ChannelMode::output, 1), StatusCode::illegal_call);
  EXPECT_EQ(channels->open_channel(first, ChannelMode::input, 1), StatusCode::illegal_call);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(delivered(*channels, 1), "Zbc") << "same file, same position, same byte put back";
}

// The platform's files are replaced whole at close: until then the file
// keeps its old bytes.
TEST_F(Channels, OutputOpenReplacesTheFileAtClose) {
  const std::string path = write_file("startoffset.txt", "an old result");
  ASSERT_EQ(channels->open_channel(path, ChannelMode::output, 1), StatusCode::ok);
  EXPECT_EQ(file_bytes(path), "an old result");
  EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
  EXPECT_EQ(file_bytes(path), "");
}

TEST_F(Channels, CloseAcceptsOnlyOpenFileChannels) {
  const std::string path = write_file("in.txt", "1");
  EXPECT_EQ(channels->close_channel(0), StatusCode::illegal_call);
  EXPECT_EQ(channels->close_channel(256), StatusCode::illegal_call);
  EXPECT_EQ(channels->close_channel(1), StatusCode::illegal_call);
  ASSERT_EQ(channels->open_channel(path, ChannelMode::input, 1), StatusCode::ok);
  EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
  EXPECT_EQ(channels->close_channel(1), StatusCode::illegal_call);
  EXPECT_EQ(channels->read_channel_byte(1), end_of_input);
}

TEST_F(Channels, ReopenedChannelCarriesNothingOver) {
  const std::string path = write_file("in.txt", "12");
  ASSERT_EQ(channels->open_channel(path, ChannelMode::input, 1), StatusCode::ok);
  ASSERT_EQ(channels->unread_channel_byte(1, 'x'), StatusCode::ok);
  ASSERT_EQ(channels->write_channel(1, nullptr, 0), StatusCode::ok);
  ASSERT_EQ(channels->unread_channel_byte(1, 'y'), StatusCode::ok);
  ASSERT_EQ(channels->close_channel(1), StatusCode::ok);
  ASSERT_EQ(channels->open_channel(path, ChannelMode::input, 1), StatusCode::ok);
  EXPECT_EQ(delivered(*channels, 1), "12");
}

// More channels open at once than there are static buffers.
TEST_F(Channels, CloseAllWritesOutEveryOpenChannel) {
  console.start = {5, 80};
  ASSERT_EQ(channels->write_channel(0, "ab", 2), StatusCode::ok);
  std::vector<std::pair<std::int32_t, std::string>> outputs;
  for (const std::int32_t channel : {1, 2, 3, 4, 5, 6, 7, 100, 255}) {
    outputs.emplace_back(channel, work_path("out" + std::to_string(channel) + ".txt"));
    ASSERT_EQ(channels->open_channel(outputs.back().second, ChannelMode::output, channel),
              StatusCode::ok);
    const std::string text = "channel " + std::to_string(channel);
    ASSERT_EQ(channels->write_channel(channel, text.data(), text.size()), StatusCode::ok);
  }
  channels->close_all_channels();
  for (const auto& [channel, path] : outputs) {
    EXPECT_EQ(file_bytes(path), "channel " + std::to_string(channel));
    EXPECT_EQ(channels->close_channel(channel), StatusCode::illegal_call);
    EXPECT_EQ(channels->channel_position(channel)->column, 0);
  }
  EXPECT_EQ(channels->channel_position(0)->column, 7) << "the console channel is not touched";
}

// --- Reading -------------------------------------------------------------------

struct TranslationRow {
  std::string_view file;
  std::string_view delivered;
};

const TranslationRow translation_rows[] = {
    {"12\r\n34", "12\n34"},  // CR LF becomes LF
    {"12\r34", "12\r34"},    // a lone CR stays
    {"\r\r\n", "\r\n"},      // only the CR before LF goes
    {"\n\r", "\n\r"},        // LF CR is two line ends' bytes
    {"12\r", "12\r"},        // CR as the file's last byte
    {"12\x1a"
     "34",
     "12"},              // the end mark ends the input
    {"\r\x1a\n", "\r"},  // even between CR and LF
    {"\xef\xbb\xbf"
     "12",
     "\xef\xbb\xbf"
     "12"},                                  // no byte-order mark handling
    {"\0\xff\x80 \t"sv, "\0\xff\x80 \t"sv},  // NUL and 255 are bytes like any
    {"", ""},                                //
};

TEST_F(Channels, InputIsTranslatedFromARealFile) {
  for (const TranslationRow& row : translation_rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.file)));
    ASSERT_EQ(channels->open_channel(write_file("in.txt", row.file), ChannelMode::input, 1),
              StatusCode::ok);
    EXPECT_EQ(delivered(*channels, 1), row.delivered);
    EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
  }
}

// Reads that give one or a few bytes put every byte at a block boundary:
// a CR at the end of one block and its LF in the next.
TEST_F(Channels, InputTranslationHoldsAcrossBlocks) {
  for (const std::size_t chunk : {1, 2, 3}) {
    MemoryFileSystem& files = use_fake_files();
    files.read_chunk = chunk;
    for (const TranslationRow& row : translation_rows) {
      SCOPED_TRACE(::testing::PrintToString(std::string(row.file)) + " by " +
                   std::to_string(chunk));
      files.files["in.txt"] = row.file;
      ASSERT_EQ(channels->open_channel("in.txt", ChannelMode::input, 1), StatusCode::ok);
      EXPECT_EQ(delivered(*channels, 1), row.delivered);
      EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
    }
  }
}

TEST_F(Channels, CrLfAcrossTheRealBufferBoundary) {
  const std::string filler(channel_buffer_size - 1, 'a');
  ASSERT_EQ(
      channels->open_channel(write_file("in.txt", filler + "\r\nb\r\r"), ChannelMode::input, 1),
      StatusCode::ok);
  EXPECT_EQ(delivered(*channels, 1), filler + "\nb\r\r");
}

TEST_F(Channels, ReadFailureEndsTheInputForGood) {
  MemoryFileSystem& files = use_fake_files();
  files.files["in.txt"] = "12345";
  files.fail_read_at = 2;
  ASSERT_EQ(channels->open_channel("in.txt", ChannelMode::input, 1), StatusCode::ok);
  EXPECT_EQ(delivered(*channels, 1), "12");
  const int reads = files.reads;
  files.fail_read_at.reset();
  EXPECT_EQ(channels->read_channel_byte(1), end_of_input);
  EXPECT_EQ(channels->read_channel_byte_after_blanks(1), end_of_input);
  EXPECT_EQ(files.reads, reads) << "the file is not read again";
  EXPECT_TRUE(channels->channel_read_failed(1));
  EXPECT_EQ(channels->last_channel_error(), files.error);

  // The end of a file is no failure.
  files.files["whole.txt"] = "12";
  ASSERT_EQ(channels->open_channel("whole.txt", ChannelMode::input, 2), StatusCode::ok);
  EXPECT_EQ(delivered(*channels, 2), "12");
  EXPECT_FALSE(channels->channel_read_failed(2));
}

// The two items of a large parameter file cost one block, not the file.
TEST_F(Channels, ReadsOnlyTheBlocksNeeded) {
  MemoryFileSystem& files = use_fake_files();
  files.files["fft.txt"] = "12\r\n1234.5\r\n" + std::string(1 << 20, '9');
  ASSERT_EQ(channels->open_channel("fft.txt", ChannelMode::input, 1), StatusCode::ok);
  for (int i = 0; i < 12; ++i) channels->read_channel_byte(1);
  EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
  EXPECT_EQ(files.reads, 1);
  EXPECT_TRUE(files.all_closed());
}

TEST_F(Channels, PutBackBytesComeOutLastFirst) {
  ASSERT_EQ(channels->open_channel(write_file("in.txt", "xyz"), ChannelMode::input, 1),
            StatusCode::ok);
  EXPECT_EQ(channels->unread_channel_byte(1, 'A'), StatusCode::ok);
  EXPECT_EQ(channels->unread_channel_byte(1, 'B'), StatusCode::ok);
  EXPECT_EQ(channels->read_channel_byte(1), 'B');
  EXPECT_EQ(channels->read_channel_byte(1), 'A');
  EXPECT_EQ(channels->read_channel_byte(1), 'x');

  for (const int byte : {int{'1'}, int{'2'}, 0, 255})
    EXPECT_EQ(channels->unread_channel_byte(1, byte), StatusCode::ok);
  EXPECT_EQ(channels->unread_channel_byte(1, '5'), StatusCode::io_error) << "four bytes at most";
  EXPECT_EQ(channels->unread_channel_byte(1, end_of_input), StatusCode::illegal_call);
  EXPECT_EQ(delivered(*channels, 1),
            "\xff\0"
            "21yz"sv);

  // Bytes put back come out even after the end of the input.
  EXPECT_EQ(channels->unread_channel_byte(1, 'q'), StatusCode::ok);
  EXPECT_EQ(delivered(*channels, 1), "q");
}

TEST_F(Channels, PutBackNeedsAnOpenFileChannel) {
  for (const std::int32_t channel : {0, 1, 256}) {
    EXPECT_EQ(channels->unread_channel_byte(channel, 'A'), StatusCode::illegal_call) << channel;
    EXPECT_EQ(channels->read_channel_byte(channel), end_of_input) << channel;
  }
}

TEST_F(Channels, WriteEmptiesThePutBackStore) {
  const std::string path = work_path("out.txt");
  ASSERT_EQ(channels->open_channel(path, ChannelMode::output, 1), StatusCode::ok);
  ASSERT_EQ(channels->unread_channel_byte(1, 'A'), StatusCode::ok);
  ASSERT_EQ(channels->write_channel(1, "b", 1), StatusCode::ok);
  EXPECT_EQ(channels->read_channel_byte(1), end_of_input)
      << "an output channel has nothing to read";
}

struct BlankRow {
  std::string file;
  std::string put_back;  // put back in this order before the skip
  int first;             // what the skip returns
  std::string rest;      // what the channel delivers after it
};

const BlankRow blank_rows[] = {
    {"  \t  7 8", "", '7', " 8"},
    {" \t \t", "", end_of_input, ""},
    {"", "", end_of_input, ""},
    {"   \r\n5", "", '\n', "5"},  // the translation holds after the blanks
    {"  \r5", "", '\r', "5"},     //
    {"  \x1a 5", "", end_of_input, ""},
    {"x", " \t", 'x', ""},     // put-back blanks are skipped too
    {"  y", "z", 'z', "  y"},  // a put-back byte stops the skip at once
    // A byte that differs from a blank or tab in one bit stops a run in any
    // position of an eight-byte word.
    {"        \x21", "", 0x21, ""},
    {"       \xa0", "", 0xa0, ""},
    {"      \x29  ", "", 0x29, "  "},
    {std::string(" \0 ", 3), "", 0, " "},
    {"\t\t\t\t\t\t\t\t\t\t\x08", "", 0x08, ""},
    {"        \x0b", "", 0x0b, ""},
    {std::string(3 * channel_buffer_size + 5, ' ') + "12", "", '1', "2"},  // several blocks
    // A CR amid blanks, all within one word of eight.
    {"     \r  143512", "", '\r', "  143512"},
};

TEST_F(Channels, BlanksAreSkippedInsideTheBuffer) {
  MemoryFileSystem& files = fake;
  for (const bool real : {true, false}) {
    if (real) {
      use_real_files();
    } else {
      use_fake_files();
    }
    files.read_chunk = 5;
    for (const BlankRow& row : blank_rows) {
      SCOPED_TRACE(::testing::PrintToString(row.file.substr(0, 20)) + (real ? " real" : " fake"));
      const std::string name = real ? write_file("in.txt", row.file) : "in.txt";
      files.files[name] = row.file;
      ASSERT_EQ(channels->open_channel(name, ChannelMode::input, 1), StatusCode::ok);
      for (const char byte : row.put_back)
        channels->unread_channel_byte(1, static_cast<unsigned char>(byte));
      EXPECT_EQ(channels->read_channel_byte_after_blanks(1), row.first);
      EXPECT_EQ(delivered(*channels, 1), row.rest);
      EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
    }
  }
}

std::string every_byte_but_blanks() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != ' ' && byte != '\t') bytes += static_cast<char>(byte);
  }
  return bytes;
}

// What the skip stops at: the other byte, or the digit after the blanks.
int stop_byte(bool with_other, char other) {
  if (!with_other) return '7';
  return other == '\x1a' ? end_of_input : static_cast<unsigned char>(other);
}

// Eight bytes are skipped at once only when all of them are blanks or tabs:
// runs of blanks, of tabs and of both, with the skip starting at every
// position of a word, stop at any other byte, wherever it stands in the
// word (the end mark 0x1A ends the input there).
TEST_F(Channels, EveryWordOfBlanksIsSkippedAndNoOtherByte) {
  MemoryFileSystem& files = use_fake_files();
  const std::string runs[] = {std::string(16, ' '), std::string(16, '\t'),
                              " \t\t  \t \t\t \t  \t\t "};
  const std::string others = every_byte_but_blanks();
  for (const std::string& run : runs) {
    for (std::size_t start = 0; start < 8; ++start) {
      for (std::size_t at = 0; at <= 8; ++at) {
        for (const char other : others) {
          // `start` bytes read before the skip, then the run with one other
          // byte at `at` (none past the word), then more blanks and a digit.
          std::string file = std::string(start, 'x') + run.substr(0, at);
          const bool with_other = at < 8;
          if (with_other) file += other;
          file += run + "7";
          SCOPED_TRACE(::testing::PrintToString(file));
          files.files["in.txt"] = file;
          ASSERT_EQ(channels->open_channel("in.txt", ChannelMode::input, 1), StatusCode::ok);
          for (std::size_t i = 0; i < start; ++i) EXPECT_EQ(channels->read_channel_byte(1), 'x');
          EXPECT_EQ(channels->read_channel_byte_after_blanks(1), stop_byte(with_other, other));
          EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
          if (!with_other) break;
        }
      }
    }
  }
}

// --- Writing -------------------------------------------------------------------

TEST_F(Channels, ColumnFollowsTheLastLineEnd) {
  ASSERT_EQ(channels->open_channel(work_path("out.txt"), ChannelMode::output, 1), StatusCode::ok);
  const struct {
    std::string_view bytes;
    std::int32_t column;
  } writes[] = {
      {"12", 2},     // no line end: the count is added
      {"3\r\n", 0},  // ends in a line end
      {"a\rbc", 2},  // the bytes after the last CR
      {"def", 5},    //
      {"x\ny", 1},   // LF counts as CR does
      {"", 1},       //
  };
  for (const auto& write : writes) {
    EXPECT_EQ(channels->write_channel(1, write.bytes.data(), write.bytes.size()), StatusCode::ok);
    EXPECT_EQ(channels->channel_position(1)->column, write.column) << write.bytes;
    EXPECT_EQ(channels->channel_position(1)->line_width, 0U);
  }
  ASSERT_EQ(channels->close_channel(1), StatusCode::ok);
  EXPECT_EQ(channels->channel_position(1)->column, 0) << "a close clears the record";
}

TEST_F(Channels, ConsoleColumnWrapsAtTheLineWidth) {
  const struct {
    ConsoleStart start;
    std::string bytes;
    std::int32_t column;
  } rows[] = {
      {{0, 80}, std::string(80, 'x'), 0},     // a full console line
      {{0, 80}, std::string(83, 'x'), 3},     //
      {{-1, 80}, std::string(9, 'x'), 8},     // redirected output starts at -1
      {{-1, 80}, "ab\r\ncd", 2},              //
      {{70, 0}, std::string(100, 'x'), 170},  // no width: no wrap
  };
  for (const auto& row : rows) {
    console.start = row.start;
    use_real_files();
    console.written.clear();
    EXPECT_EQ(channels->write_channel(0, row.bytes.data(), row.bytes.size()), StatusCode::ok);
    EXPECT_EQ(channels->channel_position(0)->column, row.column) << row.bytes;
    EXPECT_EQ(console.written, row.bytes) << "the device gets the bytes unchanged";
  }
}

TEST_F(Channels, ConsoleIsSetUpOnceByTheFirstWriteOrPosition) {
  console.start = {4, 80};
  EXPECT_EQ(console.set_ups, 0);
  ASSERT_TRUE(channels->channel_position(7).has_value());
  EXPECT_EQ(console.set_ups, 1);
  EXPECT_EQ(channels->write_channel(0, "ab", 2), StatusCode::ok);
  EXPECT_EQ(channels->write_channel(9, "ab", 2), StatusCode::illegal_call);
  EXPECT_FALSE(channels->channel_position(256).has_value());
  EXPECT_FALSE(channels->channel_position(-1).has_value());
  EXPECT_EQ(console.set_ups, 1);
  EXPECT_EQ(channels->channel_position(0)->column, 6);
  EXPECT_EQ(channels->channel_position(0)->line_width, 80U);

  use_real_files();
  EXPECT_EQ(channels->write_channel(5, "x", 1), StatusCode::illegal_call)
      << "a write on any channel";
  EXPECT_EQ(console.set_ups, 2);
}

TEST_F(Channels, WriteOnAClosedChannelWritesNothing) {
  for (const std::int32_t channel : {1, 255, 256, -1}) {
    EXPECT_EQ(channels->write_channel(channel, "12", 2), StatusCode::illegal_call) << channel;
  }
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(channels->channel_position(1)->column, 0);
}

TEST_F(Channels, OutputBytesReachTheFileUnchangedAtClose) {
  const std::string path = work_path("out.txt");
  const auto bytes = "a\r\nb\x1a\r\n\0\xff"sv;
  ASSERT_EQ(channels->open_channel(path, ChannelMode::output, 1), StatusCode::ok);
  ASSERT_EQ(channels->write_channel(1, bytes.data(), bytes.size()), StatusCode::ok);
  EXPECT_EQ(file_bytes(path), std::nullopt) << "the file appears at close";
  ASSERT_EQ(channels->close_channel(1), StatusCode::ok);
  EXPECT_EQ(file_bytes(path), bytes);
}

TEST_F(Channels, FullBufferIsWrittenOutInOneBlock) {
  MemoryFileSystem& files = use_fake_files();
  ASSERT_EQ(channels->open_channel("out.txt", ChannelMode::output, 1), StatusCode::ok);
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    const std::string piece(1000, static_cast<char>('0' + i));
    ASSERT_EQ(channels->write_channel(1, piece.data(), piece.size()), StatusCode::ok);
    expected += piece;
  }
  const std::string big(20000, 'z');
  ASSERT_EQ(channels->write_channel(1, big.data(), big.size()), StatusCode::ok);
  expected += big;
  EXPECT_EQ(files.write_sizes, (std::vector<std::size_t>{8192, 8192, 8192}));
  ASSERT_EQ(channels->close_channel(1), StatusCode::ok);
  EXPECT_EQ(files.write_sizes.back(), expected.size() - 3 * channel_buffer_size);
  EXPECT_EQ(files.files["out.txt"], expected);
}

// --- Failures of the file system --------------------------------------------

TEST_F(Channels, FailedCreateLeavesTheChannelClosed) {
  MemoryFileSystem& files = use_fake_files();
  files.fail_create = true;
  files.error = "Permission denied";
  EXPECT_EQ(channels->open_channel("startoffset.txt", ChannelMode::output, 1),
            StatusCode::file_not_found);
  EXPECT_EQ(channels->last_channel_error(), "Permission denied");
  EXPECT_EQ(channels->write_channel(1, "295.887", 7), StatusCode::illegal_call);
  EXPECT_EQ(channels->close_channel(1), StatusCode::illegal_call);
  EXPECT_EQ(files.files.count("startoffset.txt"), 0U);
}

// A failed open hands its buffer back, from the table's own few and from
// the heap alike (the heap's buffers are counted), and a buffer handed back
// serves the next open.
TEST_F(Channels, FailedOpensGiveTheirBufferBack) {
  MemoryFileSystem& files = use_fake_files();
  const long live_at_start = live_buffers;
  files.files["fft.txt"] = "7 143512";
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(channels->open_channel("fft.txt", ChannelMode::input, 1), StatusCode::ok);
    ASSERT_EQ(channels->open_channel("fft.txt", ChannelMode::input, 2), StatusCode::ok);
    files.fail_create = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
      EXPECT_EQ(channels->open_channel("startoffset.txt", ChannelMode::output, 3),
                StatusCode::file_not_found);
      EXPECT_EQ(channels->open_channel("missing.txt", ChannelMode::input, 4),
                StatusCode::file_not_found);
    }
    files.fail_create = false;
    EXPECT_EQ(live_buffers, live_at_start) << "a failed open kept a buffer of the heap";
    EXPECT_EQ(channels->close_channel(1), StatusCode::ok);
    ASSERT_EQ(channels->open_channel("startoffset.txt", ChannelMode::output, 3), StatusCode::ok);
    EXPECT_EQ(channels->write_channel(3, "1.5", 3), StatusCode::ok);
    EXPECT_EQ(channels->close_channel(3), StatusCode::ok);
    EXPECT_EQ(channels->read_channel_byte(2), '7');
    EXPECT_EQ(channels->close_channel(2), StatusCode::ok);
    EXPECT_EQ(files.files["startoffset.txt"], "1.5");
  }
}

TEST_F(Channels, FailedWriteOutIsReportedAtClose) {
  const std::string long_text(9000, '7');
  const struct Row {
    const char* what;
    std::optional<std::size_t> disk_space;
    bool fail_close;
    std::string_view bytes;
    StatusCode write_status;  // of the write, and of one more write after it
    StatusCode close_status;
    std::size_t bytes_in_file;
  } rows[] = {
      {"no fault", std::nullopt, false, "295.887", StatusCode::ok, StatusCode::ok, 9},
      {"short write at close", 3, false, "295.887", StatusCode::ok, StatusCode::io_error, 3},
      {"short write of a full buffer", 100, false, long_text, StatusCode::io_error,
       StatusCode::io_error, 100},
      {"nothing written at all", 0, false, "1", StatusCode::ok, StatusCode::io_error, 0},
      {"failing close", std::nullopt, true, "12", StatusCode::ok, StatusCode::io_error, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    channels.reset();
    fake = MemoryFileSystem{};
    MemoryFileSystem& files = use_fake_files();
    files.disk_space = row.disk_space;
    files.fail_close = row.fail_close;
    files.error = row.fail_close ? "Input/output error" : "No space left on device";
    ASSERT_EQ(channels->open_channel("startoffset.txt", ChannelMode::output, 1), StatusCode::ok);
    ASSERT_EQ(channels->write_channel(1, "ab", 2), StatusCode::ok);
    EXPECT_EQ(channels->write_channel(1, row.bytes.data(), row.bytes.size()), row.write_status);
    if (row.write_status != StatusCode::ok) {
      EXPECT_EQ(channels->channel_position(1)->column, 2) << "a failed write leaves the column";
      EXPECT_EQ(channels->write_channel(1, "x", 1), StatusCode::io_error)
          << "the stream stays failed";
    }
    EXPECT_EQ(channels->close_channel(1), row.close_status);
    EXPECT_EQ(files.files["startoffset.txt"].size(), row.bytes_in_file);
    EXPECT_TRUE(files.all_closed());
    EXPECT_EQ(channels->last_channel_error(),
              row.close_status == StatusCode::ok ? "" : files.error);
    EXPECT_EQ(channels->close_channel(1), StatusCode::illegal_call) << "closed all the same";
  }
}

TEST_F(Channels, FullDeviceIsReportedAtClose) {
  const auto device = testing::full_device();
  if (!device) GTEST_SKIP() << "no full device on this platform";
  const std::string path = work_path("startoffset.txt");
  std::filesystem::create_symlink(*device, path);
  ASSERT_EQ(channels->open_channel(path, ChannelMode::output, 1), StatusCode::ok);
  EXPECT_EQ(channels->write_channel(1, "295.887", 7), StatusCode::ok);
  EXPECT_EQ(channels->close_channel(1), StatusCode::io_error);
  EXPECT_EQ(channels->last_channel_error(), "No space left on device");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace startoffset
