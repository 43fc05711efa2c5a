// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Numbered text channels: 0 is the console, 1 to 255 are file channels.
//
// A ChannelTable holds the 256 records of one run. File channels are read
// through a text translation (CR LF -> LF, byte 0x1A ends the input) and
// written unchanged; every stream is fully buffered with 8192 bytes.
// Channel 0 is always open for writing; its bytes go to the table's console
// device (console/console_device.h).
//
// A table serves one thread at a time; tables of different runs share
// nothing, so runs on different threads each use their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace startoffset {

class ConsoleDevice;

enum class StatusCode : std::int32_t { ok = 0, illegal_call = 1, file_not_found = 2, io_error = 3 };

enum class ChannelMode { input, output };

// What read_channel_byte returns once the input has ended.
inline constexpr int end_of_input = -1;
inline constexpr std::int32_t channel_count = 256;
inline constexpr std::size_t channel_buffer_size = 8192;

// The bytes that read_channel_byte_after_blanks passes over, and that
// separate the items of a parameter file: a blank or a tab.
constexpr bool is_blank_or_tab(int byte) noexcept { return byte == ' ' || byte == '\t'; }

struct ChannelPosition {
  std::int32_t column;
  std::uint32_t line_width;
};

class ChannelTable {
 public:
  // Start-up state: every file channel closed, the console not yet set up.
  // Files open through `files`, channel 0's bytes go to `console`; both
  // must outlive the table. A channel keeps the file system it was opened
  // with until it is closed.
  ChannelTable(FileSystem& files, ConsoleDevice& console) noexcept;
  // Closes the channels still open, as close_all_channels does.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  StatusCode open_channel(std::string_view name, ChannelMode mode, std::int32_t channel);
  // Closes the stream, writing out its buffered bytes. Returns io_error when
  // that write-out (or the close itself) failed; the channel is closed
  // anyway, its record cleared.
  StatusCode close_channel(std::int32_t channel);
  // True for a file channel (1..255) that is open, in either mode.
  bool is_channel_open(std::int32_t channel) const noexcept;
  int read_channel_byte(std::int32_t channel);
  // Reads bytes until one is neither a blank nor a tab and returns that one,
  // or end_of_input: the same as calling read_channel_byte until then, but a
  // run of blanks is passed over inside the buffer, not one call per byte.
  int read_channel_byte_after_blanks(std::int32_t channel);
  // True when the input of an open input channel ended because a read
  // failed (the input ends as at the end of the file; last_channel_error
  // says why).
  bool channel_read_failed(std::int32_t channel) const noexcept;
  // Puts a byte (0..255) back in front of those waiting, at most 4; a fifth
  // gives io_error, and end_of_input or any other non-byte illegal_call.
  StatusCode unread_channel_byte(std::int32_t channel, int byte) noexcept;
  // Bytes on an input channel are not taken: io_error.
  StatusCode write_channel(std::int32_t channel, const char* bytes, std::size_t length);
  std::optional<ChannelPosition> channel_position(std::int32_t channel);
  // Closes every open file channel (writing out its bytes); channel 0 is
  // not touched.
  void close_all_channels();

  // The system's text for the last failed open, read or write-out on a file
  // channel (the reason a caller reports to the user).
  std::string last_channel_error() const;
  // Whether the last failed open found nothing at the name.
  bool last_open_found_nothing() const noexcept { return last_open_found_nothing_; }

  // Runs the console device's one-time set-up; later calls do nothing.
  void set_up_console();
  // Hands on the console bytes that the device still holds (the end of a
  // console line that was never ended).
  void finish_console();

 private:
  struct Stream {
    FileSystem* files;  // the file system the file was opened with
    FileHandle file;
    char* buffer;  // channel_buffer_size bytes
    // Input: the bytes buffer[next, end) have been read but not yet taken.
    std::size_t next;
    std::size_t end;
    // Output: buffer[0, waiting) still has to be written out.
    std::size_t waiting;
    // Input: no byte will come any more (end of file, read failure or the
    // end mark); the file is not read again.
    bool ended;
    // Input: the input ended at a failed read.
    bool read_failed;
    // Output: a write-out failed; nothing more is written to the file.
    bool failed;
  };

  static constexpr std::size_t pushback_capacity = 4;

  struct Record {
    std::optional<ChannelMode> mode;  // empty while closed
    std::optional<Stream> stream;     // present exactly while open
    // Bytes put back; the last one put back, pushback[pushback_count - 1],
    // comes out first.
    unsigned char pushback[pushback_capacity];
    std::uint8_t pushback_count;
    std::int32_t column;
    std::uint32_t line_width;
  };

  // The run has one file open at a time, so a few buffers of the table
  // serve every open without allocating; opens beyond them (only when many
  // channels are open at once) take their buffer from the heap.
  static constexpr std::size_t pooled_buffer_count = 2;

  // The channel's record, made clear on its first use.
  Record& record(std::int32_t channel) noexcept;
  // The record of a channel (0..255) that has been used; nothing for one
  // that never was, whose record would be clear.
  Record* used_record(std::int32_t channel) noexcept;
  const Record* used_record(std::int32_t channel) const noexcept;

  char* acquire_buffer() noexcept;
  void release_buffer(char* buffer) noexcept;
  bool close_stream(Record& record);
  void set_last_error(std::string_view text) noexcept;
  void remember_error(FileSystem& files);
  bool refill(Stream& stream);
  int take_byte(Stream& stream);
  bool write_out(Stream& stream);
  bool put_bytes(Stream& stream, const char* bytes, std::size_t length);

  FileSystem& files_;
  ConsoleDevice& console_;
  bool console_ready_ = false;
  bool last_open_found_nothing_ = false;
  bool buffer_in_use_[pooled_buffer_count] = {};
  char last_error_text_[256] = {};
  // Records come into being on first use, so that a new table costs nothing
  // per channel: bit c of used_ tells whether record c has been made.
  std::uint64_t used_[channel_count / 64] = {};
  alignas(Record) unsigned char record_storage_[channel_count][sizeof(Record)];
  alignas(64) char buffer_pool_[pooled_buffer_count][channel_buffer_size];
};

}  // namespace startoffset
