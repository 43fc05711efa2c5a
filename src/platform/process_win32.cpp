#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/win32_write.h"

// Asks the runtime's start-up code to expand wildcard arguments ("*.txt")
// into the matching file names, as the tool's users expect on Windows.
extern "C" {
int _dowildcard = -1;  // NOLINT: the name is the runtime's
}

namespace startoffset {

void prepare_process() {
  // Referencing the flag keeps this object, and with it the flag, in the link.
  static_cast<void>(_dowildcard);
}

void keep_running_on_broken_pipe() {}

void write_standard_output(const char* bytes, std::size_t count) {
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes, count);
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  write_all(handle, line.data(), line.size());
}

}  // namespace startoffset
