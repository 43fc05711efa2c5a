#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX
#include <unistd.h>

#include <string>

#include "platform/posix_write.h"
#include "platform/process.h"

namespace startoffset {

void prepare_process() {}

void keep_running_on_broken_pipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void write_standard_output(const char* bytes, std::size_t count) {
  write_all(STDOUT_FILENO, bytes, count);
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  write_all(STDERR_FILENO, line.data(), line.size());
}

}  // namespace startoffset
