// The devices behind channel 0, and the choice among them by what standard
// output is when the device is set up.
#include "console/console_device.h"

#include <memory>
#include <optional>

#include "console/console_sink.h"
#include "console/terminal_column.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "platform/terminal.h"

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
//   unchanged and unbuffered; start column -1, line width 80.
class StandardOutputConsole final : public ConsoleDevice {
 public:
  ConsoleStart set_up() override {
    keep_running_on_broken_pipe();
    screen_ = open_console_screen_buffer();
    if (screen_) {
      if (const auto info = screen_->query_info()) {
        sink_.emplace(*screen_, *info);
        return sink_->start();
      }
    }
    if (!standard_output_is_terminal()) return {-1, default_line_width};
    const std::uint32_t line_width = terminal_width().value_or(default_line_width);
    return {terminal_cursor_column(), line_width};
  }

  void write(const char* bytes, std::size_t count) override {
    if (sink_) {
      sink_->write(bytes, count);
      return;
    }
    write_standard_output(bytes, count);
  }

 private:
  std::unique_ptr<ScreenBuffer> screen_;
  std::optional<ConsoleSink> sink_;
};

ConsoleDevice* installed = nullptr;

}  // namespace

std::unique_ptr<ConsoleDevice> make_console_device() {
  return std::make_unique<StandardOutputConsole>();
}

ConsoleDevice& console_device() {
  if (installed != nullptr) return *installed;
  // Made on first use and never destroyed: channel 0 is never closed, and
  // exit-time handlers may still write.
  static ConsoleDevice* const platform_device = make_console_device().release();
  return *platform_device;
}

void install_console_device(ConsoleDevice* device) { installed = device; }

}  // namespace startoffset
