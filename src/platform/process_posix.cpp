#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX
#include <unistd.h>

#include <string>

#include "platform/posix_write.h"
#include "platform/process.h"

namespace startoffset {

namespace {

void ignore_signal(int signal_number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_number, &ignore, nullptr);
}

}  // namespace

// A file-size limit (ulimit -f) must not end the run: the write that passes
// it fails with EFBIG instead, and takes the failure path of any write.
void prepare_process() { ignore_signal(SIGXFSZ); }

void keep_running_on_broken_pipe() { ignore_signal(SIGPIPE); }

void write_standard_output(const char* bytes, std::size_t count) {
  write_all(STDOUT_FILENO, bytes, count);
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  write_all(STDERR_FILENO, line.data(), line.size());
}

}  // namespace startoffset
