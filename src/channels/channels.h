// Numbered text channels: 0 is the console, 1 to 255 are file channels.
//
// A fixed table of 256 records lives for the whole process. File channels
// are read through a text translation (CR LF -> LF, byte 0x1A ends the
// input) and written unchanged; every stream is fully buffered with 8192
// bytes. Channel 0 is always open for writing; its bytes go to the console
// device (console/console_device.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace startoffset {

class FileSystem;

enum class StatusCode : std::int32_t { ok = 0, illegal_call = 1, file_not_found = 2, io_error = 3 };

enum class ChannelMode { input, output };

// What read_channel_byte returns once the input has ended.
inline constexpr int end_of_input = -1;
inline constexpr std::int32_t channel_count = 256;
inline constexpr std::size_t channel_buffer_size = 8192;

struct ChannelPosition {
  std::int32_t column;
  std::uint32_t line_width;
};

StatusCode open_channel(std::string_view name, ChannelMode mode, std::int32_t channel);
// Closes the stream, writing out its buffered bytes. Returns io_error when
// that write-out (or the close itself) failed; the channel is closed anyway.
StatusCode close_channel(std::int32_t channel);
// True for a file channel (1..255) that is open, in either mode.
bool is_channel_open(std::int32_t channel);
int read_channel_byte(std::int32_t channel);
// Reads bytes until one is neither a blank nor a tab and returns that one,
// or end_of_input: the same as calling read_channel_byte until then, but a
// run of blanks is passed over inside the buffer, not one call per byte.
int read_channel_byte_after_blanks(std::int32_t channel);
// Puts a byte (0..255) back in front of those waiting, at most 4; a fifth
// gives io_error, and end_of_input or any other non-byte illegal_call.
StatusCode unread_channel_byte(std::int32_t channel, int byte);
// Bytes on an input channel are not taken: io_error.
StatusCode write_channel(std::int32_t channel, const char* bytes, std::size_t length);
std::optional<ChannelPosition> channel_position(std::int32_t channel);
void close_all_channels();

// The system's text for the last failed open or write-out on a file channel
// (the reason a caller reports to the user).
std::string last_channel_error();

// Runs the console device's one-time set-up; later calls do nothing.
void set_up_console();

// Where file channels open their files: the platform's unless another was
// installed (tests install fakes); nullptr restores the platform's. A
// channel keeps the file system it was opened with until it is closed.
void install_file_system(FileSystem* files);

// Start-up state: every file channel closed, the console not yet set up.
// Streams still open are dropped without writing out their bytes.
void reset_channel_table();

}  // namespace startoffset
