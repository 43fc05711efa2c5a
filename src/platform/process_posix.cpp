#include <unistd.h>

#include <string>

#include "platform/posix_write.h"
#include "platform/process.h"

namespace startoffset {

void prepare_process() {}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  write_all(STDERR_FILENO, line.data(), line.size());
}

}  // namespace startoffset
