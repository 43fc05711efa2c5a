#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/process.h"

namespace startoffset {

void prepare_process() {}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  const char* bytes = line.data();
  std::size_t count = line.size();
  while (count > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

}  // namespace startoffset
