// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/list_input.h"
#include "platform/posix_error.h"

namespace startoffset {
namespace {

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

std::unique_ptr<ListInput> open_list_input(const std::string& name, std::string& error) {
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
