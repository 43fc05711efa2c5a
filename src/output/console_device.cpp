// Placeholder device: passes channel 0's bytes to standard output unchanged.
#include "output/console_device.h"

#include <unistd.h>

namespace startoffset {
namespace {
class PlainOutput final : public ConsoleDevice {
 public:
  ConsoleStart set_up() override { return {-1, 80}; }
  void write(const char* bytes, std::size_t count) override {
    while (count > 0) {
      const auto written = ::write(1, bytes, count);
      if (written <= 0) return;
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }
};
PlainOutput plain_output;
ConsoleDevice* installed = nullptr;
}  // namespace

ConsoleDevice& console_device() { return installed != nullptr ? *installed : plain_output; }
void install_console_device(ConsoleDevice* device) { installed = device; }
}  // namespace startoffset
