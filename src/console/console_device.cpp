// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The devices behind channel 0, and the choice among them by what standard
// output is when the device is set up.
#include "console/console_device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "console/console_sink.h"
#include "console/terminal_column.h"
#include "platform/screen_buffer.h"
#include "platform/standard_streams.h"

namespace startoffset {
namespace {

constexpr std::uint32_t default_line_width = 80;

// - Standard output a console screen buffer (Windows): the text is drawn
//   into the buffer by the console sink; start column the cursor's, line
//   width the buffer's.
// - Standard output a terminal (POSIX): the bytes go to the terminal as they
//   are, and the terminal wraps and scrolls; start column from the
//   terminal's cursor position report (0 when it does not answer), line
//   width the terminal's (80 when unknown).
// - Anything else (a file, a pipe): the bytes go to standard output
//   unchanged; start column -1, line width 80.
// On a terminal and on redirected output the bytes are gathered until a
// line end and go out in one write.
class StandardOutputConsole final : public ConsoleDevice {
 public:
  StandardOutputConsole() = default;
  StandardOutputConsole(const StandardOutputConsole&) = delete;
  StandardOutputConsole& operator=(const StandardOutputConsole&) = delete;
  ~StandardOutputConsole() override { finish(); }

  ConsoleStart set_up() override {
    screen_ = open_console_screen_buffer();
    if (screen_) {
      if (const auto info = screen_->query_info()) {
        sink_.emplace(*screen_, *info);
        return sink_->start();
      }
    }
    // One look serves the terminal question and every write after it.
    kind_ = look_at_stream(StandardStream::output);
    looked_ = true;
    if (!kind_.terminal) return {-1, default_line_width};
    const std::uint32_t line_width =
        stream_terminal_width(StandardStream::output).value_or(default_line_width);
    return {terminal_cursor_column(), line_width};
  }

  void write(const char* bytes, std::size_t count) noexcept override {
    if (sink_) {
      sink_->write(bytes, count);
      return;
    }
    const bool line_ends = std::memchr(bytes, '\n', count) != nullptr;
    while (count > 0) {
      const std::size_t taken = std::min(count, line_.size() - held_);
      std::memcpy(line_.data() + held_, bytes, taken);
      held_ += taken;
      bytes += taken;
      count -= taken;
      if (held_ == line_.size()) finish();
    }
    if (line_ends) finish();
  }

  void finish() noexcept override {
    if (held_ == 0) return;
    // One write for the gathered bytes; when it fails, what it did not
    // take is dropped, as for any failed console write.
    const std::string_view line(line_.data(), held_);
    if (looked_) {
      write_to_stream(StandardStream::output, line, kind_);
    } else {
      write_to_stream(StandardStream::output, line);
    }
    held_ = 0;
  }

 private:
  std::unique_ptr<ScreenBuffer> screen_;
  std::optional<ConsoleSink> sink_;
  // Bytes for a file, a pipe or a terminal, gathered until a line end: the
  // console line costs one system call, not one per print item.
  std::array<char, 512> line_{};
  std::size_t held_ = 0;
  // What standard output was when set_up() looked at it.
  StreamKind kind_;
  bool looked_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> make_console_device() {
  return std::make_unique<StandardOutputConsole>();
}

ConsoleDevice& standard_output_console() {
  alignas(StandardOutputConsole) static unsigned char storage[sizeof(StandardOutputConsole)];
  static auto* const device = new (storage) StandardOutputConsole();
  return *device;
}

}  // namespace startoffset
