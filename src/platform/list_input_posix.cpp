// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupt.h"
#include "platform/list_input.h"
#include "platform/posix_error.h"
#include "platform/posix_interrupt.h"

namespace startoffset {
namespace {

// Reads the list straight from a descriptor, in such a way that an interrupt can end the wait for
// input. open_list_input borrows standard input or opens the named file; each read then polls that
// descriptor beside the interrupt's before it takes bytes. A failed read keeps its errno, which
// error() later turns into text.
class DescriptorInput final : public ListInput {
 public:
  DescriptorInput(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  ~DescriptorInput() override {
    if (owned_) close(descriptor_);
  }
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;

  std::ptrdiff_t read(char* buffer, std::size_t count) override {
    for (;;) {
      // The wait for input ends with an interrupt, on whichever thread
      // the signal came.
      pollfd waits[2] = {{descriptor_, POLLIN, 0}, {interrupt_wake_descriptor(), POLLIN, 0}};
      if (interrupt_signal() != 0) return list_read_interrupted;
      // Without a wake descriptor (-1) only the list's own is polled; either way the wait has no
      // time limit.
      const int ready = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
      // The wake descriptor alone may have ended the poll; going on to the read could then block
      // with no input there.
      if (interrupt_signal() != 0) return list_read_interrupted;
      if (ready < 0 && errno == EINTR) continue;
      // A poll that failed for another reason than EINTR also comes here, and the read's own
      // result decides.
      const ssize_t got = ::read(descriptor_, buffer, count);
      if (got >= 0) return got;
      if (errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
  }

  std::string error() override { return error_text(error_); }

 private:
  int descriptor_;
  bool owned_;
  int error_ = 0;
};

}  // namespace

// PATH_MAX counts the NUL that ends a path: a path of PATH_MAX bytes is
// refused with ENAMETOOLONG.
std::size_t longest_path() { return PATH_MAX - 1; }

std::unique_ptr<ListInput> open_list_input(const std::string& name, std::string& error) {
  // Standard input is borrowed: the destructor leaves it open.
  if (name == "-") return std::make_unique<DescriptorInput>(STDIN_FILENO, false);
  int descriptor = -1;
  do {
    descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    error = error_text(errno);
    return nullptr;
  }
  return std::make_unique<DescriptorInput>(descriptor, true);
}

}  // namespace startoffset
