#include "output/console_device.h"

#include <memory>

#include "platform/console.h"

namespace startoffset {
namespace {

ConsoleDevice* installed = nullptr;

}  // namespace

ConsoleDevice& console_device() {
  if (installed != nullptr) return *installed;
  // Made on first use and never destroyed: channel 0 is never closed, and
  // exit-time handlers may still write.
  static ConsoleDevice* const platform_device = make_console_device().release();
  return *platform_device;
}

void install_console_device(ConsoleDevice* device) { installed = device; }

}  // namespace startoffset
