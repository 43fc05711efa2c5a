// The channel table, and the buffered streams of the file channels.
//
// The text translation of input channels is done here, on every platform
// alike, on the raw bytes of the file: the platform layer only reads and
// writes bytes.
#include "channels/channels.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console/console_device.h"
#include "platform/file.h"

namespace startoffset {
namespace {

constexpr unsigned char byte_lf = 10;
constexpr unsigned char byte_cr = 13;
// Ctrl-Z: the end-of-file mark of text files.
constexpr unsigned char byte_end_mark = 0x1A;
constexpr std::size_t pushback_capacity = 4;

// Stream buffers. The run has one file open at a time, so a few static
// buffers serve every open without allocating; opens beyond them (only
// when many channels are open at once) take their buffer from the heap.
// A static buffer for each of the 255 file channels would hold 2 MiB.
constexpr std::size_t pooled_buffer_count = 4;
alignas(64) char buffer_pool[pooled_buffer_count][channel_buffer_size];
bool buffer_in_use[pooled_buffer_count];

char* acquire_buffer() {
  for (std::size_t i = 0; i < pooled_buffer_count; ++i) {
    if (!buffer_in_use[i]) {
      buffer_in_use[i] = true;
      return buffer_pool[i];
    }
  }
  return new (std::nothrow) char[channel_buffer_size];
}

// NOLINTNEXTLINE(readability-non-const-parameter): the buffer is handed back, not read
void release_buffer(char* buffer) {
  for (std::size_t i = 0; i < pooled_buffer_count; ++i) {
    if (buffer == buffer_pool[i]) {
      buffer_in_use[i] = false;
      return;
    }
  }
  delete[] buffer;
}

struct ChannelStream {
  FileSystem* files;  // the file system the file was opened with
  FileHandle file;
  char* buffer;  // channel_buffer_size bytes
  // Input: the bytes buffer[next, end) have been read but not yet taken.
  std::size_t next;
  std::size_t end;
  // Input: no byte will come any more (end of file, read failure or the
  // end mark); the file is not read again.
  bool ended;
  // Output: buffer[0, waiting) still has to be written out.
  std::size_t waiting;
  // Output: a write-out failed; nothing more is written to the file.
  bool failed;
};

struct ChannelRecord {
  std::optional<ChannelMode> mode;      // empty while closed
  std::optional<ChannelStream> stream;  // present exactly while open
  // Bytes put back; the last one put back, pushback[pushback_count - 1],
  // comes out first.
  unsigned char pushback[pushback_capacity];
  std::uint8_t pushback_count;
  std::int32_t column;
  std::uint32_t line_width;
};

// Trivially destructible, so that close_all_channels can still use it from
// the process's exit handling.
ChannelRecord channel_table[channel_count];
bool console_ready = false;
FileSystem* installed_files = nullptr;
// A fixed array rather than a string: it is written from exit handling too.
char last_error_text[256];

FileSystem& active_files() {
  return installed_files != nullptr ? *installed_files : platform_file_system();
}

void set_last_error(std::string_view text) {
  const std::size_t length = std::min(text.size(), sizeof last_error_text - 1);
  std::memcpy(last_error_text, text.data(), length);
  last_error_text[length] = '\0';
}

void remember_error(FileSystem& files) { set_last_error(files.last_error()); }

bool is_file_channel(std::int32_t channel) { return channel >= 1 && channel < channel_count; }

bool is_blank(int byte) { return byte == ' ' || byte == '\t'; }

void clear_record(ChannelRecord& record) { record = ChannelRecord{}; }

// --- Input -----------------------------------------------------------------

// Reads the next block of the file into the buffer. False when nothing came
// (end of file or a failed read, which are not told apart); the stream has
// then ended for good.
bool refill(ChannelStream& stream) {
  if (stream.ended) return false;
  const std::ptrdiff_t got = stream.files->read(stream.file, stream.buffer, channel_buffer_size);
  stream.next = 0;
  if (got <= 0) {
    stream.end = 0;
    stream.ended = true;
    return false;
  }
  stream.end = static_cast<std::size_t>(got);
  return true;
}

// The next byte after the text translation: CR LF becomes LF, a lone CR
// stays, the end mark ends the input.
int take_byte(ChannelStream& stream) {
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
  while (at < end && is_blank(buffer[at])) ++at;
  return at;
}

// --- Output ----------------------------------------------------------------

// Writes the waiting bytes to the file. A failure is remembered on the
// stream, and the stream takes nothing more.
bool write_out(ChannelStream& stream) {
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
bool put_bytes(ChannelStream& stream, const char* bytes, std::size_t length) {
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

// Closes the record's stream, writing out an output stream's waiting
// bytes first. False when an output stream's bytes did not all reach the
// file. The record keeps its other fields.
bool close_stream(ChannelRecord& record) {
  ChannelStream& stream = *record.stream;
  const bool output = record.mode == ChannelMode::output;
  bool complete = !output || write_out(stream);
  if (!stream.files->close(stream.file) && output) {
    // The first failure is the one worth telling.
    if (complete) remember_error(*stream.files);
    complete = false;
  }
  release_buffer(stream.buffer);
  record.stream.reset();
  record.mode.reset();
  return complete;
}

}  // namespace

StatusCode open_channel(std::string_view name, ChannelMode mode, std::int32_t channel) {
  if (!is_file_channel(channel) || name.empty()) return StatusCode::illegal_call;
  ChannelRecord& record = channel_table[channel];
  // A busy channel is left exactly as it is, and the named file untouched.
  if (record.stream) return StatusCode::illegal_call;
  clear_record(record);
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
  FileSystem& files = active_files();
  const std::string path(name);
  const std::optional<FileHandle> file = mode == ChannelMode::input
                                             ? files.open_for_reading(path.c_str())
                                             : files.create_for_writing(path.c_str());
  if (!file) {
    remember_error(files);
    release_buffer(buffer);
    return StatusCode::file_not_found;
  }
  record.stream = ChannelStream{&files, *file, buffer, 0, 0, false, 0, false};
  record.mode = mode;
  return StatusCode::ok;
}

StatusCode close_channel(std::int32_t channel) {
  if (!is_file_channel(channel)) return StatusCode::illegal_call;
  ChannelRecord& record = channel_table[channel];
  if (!record.stream) return StatusCode::illegal_call;
  const bool complete = close_stream(record);
  clear_record(record);
  return complete ? StatusCode::ok : StatusCode::io_error;
}

bool is_channel_open(std::int32_t channel) {
  return is_file_channel(channel) && channel_table[channel].stream.has_value();
}

int read_channel_byte(std::int32_t channel) {
  if (!is_file_channel(channel)) return end_of_input;
  ChannelRecord& record = channel_table[channel];
  if (!record.stream) return end_of_input;
  if (record.pushback_count > 0) return record.pushback[--record.pushback_count];
  // An output stream has nothing to read.
  if (record.mode != ChannelMode::input) return end_of_input;
  ChannelStream& stream = *record.stream;
  if (stream.next < stream.end) {
    const auto byte = static_cast<unsigned char>(stream.buffer[stream.next]);
    if (byte != byte_cr && byte != byte_end_mark) {
      ++stream.next;
      return byte;
    }
  }
  return take_byte(stream);
}

int read_channel_byte_after_blanks(std::int32_t channel) {
  if (!is_file_channel(channel)) return end_of_input;
  ChannelRecord& record = channel_table[channel];
  if (!record.stream) return end_of_input;
  while (record.pushback_count > 0) {
    const int byte = record.pushback[--record.pushback_count];
    if (!is_blank(byte)) return byte;
  }
  if (record.mode != ChannelMode::input) return end_of_input;
  ChannelStream& stream = *record.stream;
  for (;;) {
    // Blanks and tabs pass the translation unchanged, so they can be
    // skipped in the raw bytes.
    stream.next = skip_blanks(stream.buffer, stream.next, stream.end);
    if (stream.next < stream.end) return take_byte(stream);
    if (!refill(stream)) return end_of_input;
  }
}

StatusCode unread_channel_byte(std::int32_t channel, int byte) {
  if (!is_file_channel(channel)) return StatusCode::illegal_call;
  ChannelRecord& record = channel_table[channel];
  if (!record.stream) return StatusCode::illegal_call;
  // end_of_input is no byte: put back, it would come out as 255.
  if (byte < 0 || byte > 255) return StatusCode::illegal_call;
  if (record.pushback_count == pushback_capacity) return StatusCode::io_error;
  record.pushback[record.pushback_count++] = static_cast<unsigned char>(byte);
  return StatusCode::ok;
}

StatusCode write_channel(std::int32_t channel, const char* bytes, std::size_t length) {
  set_up_console();
  if (channel < 0 || channel >= channel_count) return StatusCode::illegal_call;
  ChannelRecord& record = channel_table[channel];
  // Channel 0 is always open for writing.
  if (channel != 0 && !record.stream) return StatusCode::illegal_call;
  record.pushback_count = 0;
  if (channel == 0) {
    if (length > 0) console_device().write(bytes, length);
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

std::optional<ChannelPosition> channel_position(std::int32_t channel) {
  set_up_console();
  if (channel < 0 || channel >= channel_count) return std::nullopt;
  const ChannelRecord& record = channel_table[channel];
  return ChannelPosition{record.column, record.line_width};
}

void close_all_channels() {
  // A closed file channel's record is always clear (every close and every
  // failed open leaves it so), so only the open ones need work: the run
  // pays nothing here at exit.
  for (std::int32_t channel = 1; channel < channel_count; ++channel) {
    ChannelRecord& record = channel_table[channel];
    if (!record.stream) continue;
    close_stream(record);
    clear_record(record);
  }
}

std::string last_channel_error() { return last_error_text; }

void set_up_console() {
  if (console_ready) return;
  // Marked first: a device that writes during its set-up must not start it again.
  console_ready = true;
  const ConsoleStart start = console_device().set_up();
  channel_table[0].column = start.column;
  channel_table[0].line_width = start.line_width;
}

void install_file_system(FileSystem* files) { installed_files = files; }

void reset_channel_table() {
  // Streams still open are dropped without writing out their bytes. Closed
  // file channels are clear already.
  for (std::int32_t channel = 1; channel < channel_count; ++channel) {
    ChannelRecord& record = channel_table[channel];
    if (!record.stream) continue;
    record.stream->files->close(record.stream->file);
    release_buffer(record.stream->buffer);
    clear_record(record);
  }
  clear_record(channel_table[0]);
  console_ready = false;
  last_error_text[0] = '\0';
}

}  // namespace startoffset
