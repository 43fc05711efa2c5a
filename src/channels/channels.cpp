// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The channel table, and the buffered streams of the file channels.
//
// The text translation of input channels is done here, on every platform
// alike, on the raw bytes of the file: the platform layer only reads and
// writes bytes.
#include "channels/channels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "console/console_device.h"

namespace startoffset {
namespace {

constexpr unsigned char byte_lf = 10;
constexpr unsigned char byte_cr = 13;
// Ctrl-Z: the end-of-file mark of text files.
constexpr unsigned char byte_end_mark = 0x1A;

bool is_file_channel(std::int32_t channel) { return channel >= 1 && channel < channel_count; }

// The first position at or after `at` whose byte is neither a blank nor a
// tab, or `end`. Eight bytes at a time: a run of blanks costs no call and
// no branch per byte.
std::size_t skip_blanks(const char* buffer, std::size_t at, std::size_t end) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
  constexpr std::uint64_t high = 0x8080808080808080;
  // 0x80 in exactly the bytes of v that are zero: (x & 0x7F) + 0x7F sets
  // bit 7 when the low bits are not all zero and never carries into the
  // next byte; or-ing x adds bit 7 itself.
  const auto zero_bytes = [](std::uint64_t v) { return ~(((v & low7) + low7) | v) & high; };
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, buffer + at, sizeof word);
    if ((zero_bytes(word ^ (ones * ' ')) | zero_bytes(word ^ (ones * '\t'))) != high) break;
    at += 8;
  }
  while (at < end && is_blank_or_tab(buffer[at])) ++at;
  return at;
}

}  // namespace

ChannelTable::ChannelTable(FileSystem& files, ConsoleDevice& console) noexcept
    : files_(files), console_(console) {}

ChannelTable::~ChannelTable() { close_all_channels(); }

ChannelTable::Record& ChannelTable::record(std::int32_t channel) noexcept {
  const auto index = static_cast<std::size_t>(channel);
  std::uint64_t& word = used_[index / 64];
  const std::uint64_t bit = std::uint64_t{1} << (index % 64);
  if ((word & bit) == 0) {
    word |= bit;
    return *new (record_storage_[index]) Record{};
  }
  return *std::launder(reinterpret_cast<Record*>(record_storage_[index]));
}

ChannelTable::Record* ChannelTable::used_record(std::int32_t channel) noexcept {
  const auto index = static_cast<std::size_t>(channel);
  if ((used_[index / 64] >> (index % 64) & 1) == 0) return nullptr;
  return std::launder(reinterpret_cast<Record*>(record_storage_[index]));
}

const ChannelTable::Record* ChannelTable::used_record(std::int32_t channel) const noexcept {
  const auto index = static_cast<std::size_t>(channel);
  if ((used_[index / 64] >> (index % 64) & 1) == 0) return nullptr;
  return std::launder(reinterpret_cast<const Record*>(record_storage_[index]));
}

char* ChannelTable::acquire_buffer() noexcept {
  for (std::size_t i = 0; i < pooled_buffer_count; ++i) {
    if (!buffer_in_use_[i]) {
      buffer_in_use_[i] = true;
      return buffer_pool_[i];
    }
  }
  return new (std::nothrow) char[channel_buffer_size];
}

// NOLINTNEXTLINE(readability-non-const-parameter): the buffer is handed back, not read
void ChannelTable::release_buffer(char* buffer) noexcept {
  for (std::size_t i = 0; i < pooled_buffer_count; ++i) {
    if (buffer == buffer_pool_[i]) {
      buffer_in_use_[i] = false;
      return;
    }
  }
  delete[] buffer;
}

void ChannelTable::set_last_error(std::string_view text) noexcept {
  const std::size_t length = std::min(text.size(), sizeof last_error_text_ - 1);
  std::memcpy(last_error_text_, text.data(), length);
  last_error_text_[length] = '\0';
}

void ChannelTable::remember_error(FileSystem& files) { set_last_error(files.last_error()); }

// --- Input -----------------------------------------------------------------

// Reads the next block of the file into the buffer. False when nothing came
// (end of file or a failed read, which the reader is not told apart); the
// stream has then ended for good.
bool ChannelTable::refill(Stream& stream) {
  if (stream.ended) return false;
  const std::ptrdiff_t got = stream.files->read(stream.file, stream.buffer, channel_buffer_size);
  stream.next = 0;
  if (got <= 0) {
    stream.end = 0;
    stream.ended = true;
    if (got < 0) {
      stream.read_failed = true;
      remember_error(*stream.files);
    }
    return false;
  }
  stream.end = static_cast<std::size_t>(got);
  return true;
}

// The next byte after the text translation: CR LF becomes LF, a lone CR
// stays, the end mark ends the input.
int ChannelTable::take_byte(Stream& stream) {
  if (stream.next == stream.end && !refill(stream)) return end_of_input;
  const auto byte = static_cast<unsigned char>(stream.buffer[stream.next++]);
  if (byte == byte_end_mark) {
    stream.next = stream.end;
    stream.ended = true;
    return end_of_input;
  }
  if (byte == byte_cr) {
    // The LF that makes this CR part of a line end may lie in the next block.
    if (stream.next == stream.end && !refill(stream)) return byte_cr;
    if (static_cast<unsigned char>(stream.buffer[stream.next]) == byte_lf) {
      ++stream.next;
      return byte_lf;
    }
  }
  return byte;
}

// --- Output ----------------------------------------------------------------

// Writes the waiting bytes to the file. A failure is remembered on the
// stream, and the stream takes nothing more.
bool ChannelTable::write_out(Stream& stream) {
  if (stream.failed) return false;
  if (stream.waiting == 0) return true;
  const std::size_t taken = stream.files->write(stream.file, stream.buffer, stream.waiting);
  const bool complete = taken == stream.waiting;
  stream.waiting = 0;
  if (!complete) {
    stream.failed = true;
    remember_error(*stream.files);
  }
  return complete;
}

// Copies the bytes into the buffer, writing it out each time it fills.
bool ChannelTable::put_bytes(Stream& stream, const char* bytes, std::size_t length) {
  while (length > 0) {
    if (stream.failed) return false;
    const std::size_t count = std::min(length, channel_buffer_size - stream.waiting);
    std::memcpy(stream.buffer + stream.waiting, bytes, count);
    stream.waiting += count;
    bytes += count;
    length -= count;
    if (stream.waiting == channel_buffer_size && !write_out(stream)) return false;
  }
  return true;
}

// Closes the record's stream, writing out an output stream's waiting bytes
// first, and clears the record. False when an output stream's bytes did not
// all reach the file.
bool ChannelTable::close_stream(Record& record) {
  Stream& stream = *record.stream;
  const bool output = record.mode == ChannelMode::output;
  bool complete = !output || write_out(stream);
  if (!stream.files->close(stream.file) && output) {
    // The first failure is the one worth telling.
    if (complete) remember_error(*stream.files);
    complete = false;
  }
  release_buffer(stream.buffer);
  record = Record{};
  return complete;
}

// --- The channel operations -------------------------------------------------

StatusCode ChannelTable::open_channel(std::string_view name, ChannelMode mode,
                                      std::int32_t channel) {
  if (!is_file_channel(channel) || name.empty()) return StatusCode::illegal_call;
  Record& record = this->record(channel);
  // A busy channel is left exactly as it is, and the named file untouched.
  if (record.stream) return StatusCode::illegal_call;
  record = Record{};
  last_open_found_nothing_ = false;
  if (name.find('\0') != std::string_view::npos) {
    // The system would take only the part before the zero byte.
    set_last_error("Invalid file name");
    return StatusCode::file_not_found;
  }
  char* buffer = acquire_buffer();
  if (buffer == nullptr) {
    set_last_error("Not enough memory");
    return StatusCode::file_not_found;
  }
  const std::string path(name);
  const std::optional<FileHandle> file = mode == ChannelMode::input
                                             ? files_.open_for_reading(path.c_str())
                                             : files_.create_for_writing(path.c_str());
  if (!file) {
    remember_error(files_);
    last_open_found_nothing_ = files_.last_failure_was_missing();
    release_buffer(buffer);
    return StatusCode::file_not_found;
  }
  record.stream = Stream{&files_, *file, buffer, 0, 0, 0, false, false, false};
  record.mode = mode;
  return StatusCode::ok;
}

StatusCode ChannelTable::close_channel(std::int32_t channel) {
  if (!is_file_channel(channel)) return StatusCode::illegal_call;
  Record* record = used_record(channel);
  if (record == nullptr || !record->stream) return StatusCode::illegal_call;
  return close_stream(*record) ? StatusCode::ok : StatusCode::io_error;
}

bool ChannelTable::is_channel_open(std::int32_t channel) const noexcept {
  if (!is_file_channel(channel)) return false;
  const Record* record = used_record(channel);
  return record != nullptr && record->stream.has_value();
}

int ChannelTable::read_channel_byte(std::int32_t channel) {
  if (!is_file_channel(channel)) return end_of_input;
  Record* used = used_record(channel);
  if (used == nullptr || !used->stream) return end_of_input;
  Record& record = *used;
  if (record.pushback_count > 0) return record.pushback[--record.pushback_count];
  // An output stream has nothing to read.
  if (record.mode != ChannelMode::input) return end_of_input;
  Stream& stream = *record.stream;
  if (stream.next < stream.end) {
    const auto byte = static_cast<unsigned char>(stream.buffer[stream.next]);
    if (byte != byte_cr && byte != byte_end_mark) {
      ++stream.next;
      return byte;
    }
  }
  return take_byte(stream);
}

int ChannelTable::read_channel_byte_after_blanks(std::int32_t channel) {
  if (!is_file_channel(channel)) return end_of_input;
  Record* used = used_record(channel);
  if (used == nullptr || !used->stream) return end_of_input;
  Record& record = *used;
  while (record.pushback_count > 0) {
    const int byte = record.pushback[--record.pushback_count];
    if (!is_blank_or_tab(byte)) return byte;
  }
  if (record.mode != ChannelMode::input) return end_of_input;
  Stream& stream = *record.stream;
  for (;;) {
    // Blanks and tabs pass the translation unchanged, so they can be
    // skipped in the raw bytes.
    stream.next = skip_blanks(stream.buffer, stream.next, stream.end);
    if (stream.next < stream.end) return take_byte(stream);
    if (!refill(stream)) return end_of_input;
  }
}

bool ChannelTable::channel_read_failed(std::int32_t channel) const noexcept {
  return is_channel_open(channel) && used_record(channel)->stream->read_failed;
}

StatusCode ChannelTable::unread_channel_byte(std::int32_t channel, int byte) noexcept {
  if (!is_file_channel(channel)) return StatusCode::illegal_call;
  Record* used = used_record(channel);
  if (used == nullptr || !used->stream) return StatusCode::illegal_call;
  Record& record = *used;
  // end_of_input is no byte: put back, it would come out as 255.
  if (byte < 0 || byte > 255) return StatusCode::illegal_call;
  if (record.pushback_count == pushback_capacity) return StatusCode::io_error;
  record.pushback[record.pushback_count++] = static_cast<unsigned char>(byte);
  return StatusCode::ok;
}

StatusCode ChannelTable::write_channel(std::int32_t channel, const char* bytes,
                                       std::size_t length) {
  set_up_console();
  if (channel < 0 || channel >= channel_count) return StatusCode::illegal_call;
  // Channel 0 is always open for writing (and its record made at set-up).
  Record* used = used_record(channel);
  if (used == nullptr || (channel != 0 && !used->stream)) return StatusCode::illegal_call;
  Record& record = *used;
  record.pushback_count = 0;
  if (channel == 0) {
    if (length > 0) console_.write(bytes, length);
  } else if (length > 0 &&
             (record.mode != ChannelMode::output || !put_bytes(*record.stream, bytes, length))) {
    return StatusCode::io_error;
  }
  std::size_t line_start = length;
  while (line_start > 0 && bytes[line_start - 1] != byte_cr && bytes[line_start - 1] != byte_lf) {
    --line_start;
  }
  // Unsigned 32-bit arithmetic: the console's start column -1 plus the
  // bytes written wraps to their count minus one.
  auto column = static_cast<std::uint32_t>(length - line_start);
  if (line_start == 0) column += static_cast<std::uint32_t>(record.column);
  if (record.line_width != 0) column %= record.line_width;
  record.column = static_cast<std::int32_t>(column);
  return StatusCode::ok;
}

std::optional<ChannelPosition> ChannelTable::channel_position(std::int32_t channel) {
  set_up_console();
  if (channel < 0 || channel >= channel_count) return std::nullopt;
  const Record* record = used_record(channel);
  if (record == nullptr) return ChannelPosition{0, 0};
  return ChannelPosition{record->column, record->line_width};
}

void ChannelTable::close_all_channels() {
  // A closed file channel's record is always clear (every close and every
  // failed open leaves it so), so only the used ones need a look: the run
  // pays next to nothing here at exit.
  for (std::size_t word = 0; word < std::size(used_); ++word) {
    for (std::uint64_t bits = used_[word]; bits != 0; bits &= bits - 1) {
      const auto channel = static_cast<std::int32_t>(word * 64 + std::countr_zero(bits));
      Record& record = *used_record(channel);
      if (channel != 0 && record.stream) close_stream(record);
    }
  }
}

std::string ChannelTable::last_channel_error() const { return last_error_text_; }

void ChannelTable::set_up_console() {
  if (console_ready_) return;
  // Marked first: a device that writes during its set-up must not start it again.
  console_ready_ = true;
  const ConsoleStart start = console_.set_up();
  Record& console_record = record(0);
  console_record.column = start.column;
  console_record.line_width = start.line_width;
}

void ChannelTable::finish_console() {
  if (console_ready_) console_.finish();
}

}  // namespace startoffset
