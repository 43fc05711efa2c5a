// The device behind channel 0.
//
// The channel table asks it once for the console channel's start column and
// line width, then hands it every byte written on channel 0. A write never
// fails as far as the caller can tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace startoffset {

struct ConsoleStart {
  std::int32_t column;       // -1 when standard output is not a console
  std::uint32_t line_width;  // 80 when standard output is not a console
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual ConsoleStart set_up() = 0;
  virtual void write(const char* bytes, std::size_t count) = 0;
};

// A new device for this process's standard output. It looks at what
// standard output is when set_up() runs, not before.
std::unique_ptr<ConsoleDevice> make_console_device();

// The device in use: the platform's own unless another was installed.
ConsoleDevice& console_device();
// Installs a device (tests install fakes); nullptr restores the platform's.
void install_console_device(ConsoleDevice* device);

}  // namespace startoffset
