#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"

namespace startoffset {
namespace {

class PosixFileSystem final : public FileSystem {
 public:
  std::optional<FileHandle> open_for_reading(const char* name) override {
    return open_file(name, O_RDONLY | O_CLOEXEC);
  }

  std::optional<FileHandle> create_for_writing(const char* name) override {
    return open_file(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  }

  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t got = ::read(static_cast<int>(file), buffer, count);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      failure_ = errno;
      return -1;
    }
  }

  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    std::size_t taken = 0;
    while (taken < count) {
      const ssize_t put = ::write(static_cast<int>(file), bytes + taken, count - taken);
      if (put > 0) {
        taken += static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else {
        // A write that takes nothing and names no error: the device is full.
        failure_ = put < 0 ? errno : ENOSPC;
        break;
      }
    }
    return taken;
  }

  bool close(FileHandle file) override {
    // Never retried: after EINTR the descriptor is already released, and a
    // second close could hit a descriptor opened in the meantime.
    if (::close(static_cast<int>(file)) == 0 || errno == EINTR) return true;
    failure_ = errno;
    return false;
  }

  std::string last_error() override { return std::strerror(failure_); }

 private:
  std::optional<FileHandle> open_file(const char* name, int flags) {
    for (;;) {
      const int descriptor = ::open(name, flags, 0666);
      if (descriptor >= 0) return descriptor;
      if (errno == EINTR) continue;
      failure_ = errno;
      return std::nullopt;
    }
  }

  // Kept at the failure itself: later calls may change errno.
  int failure_ = 0;
};

PosixFileSystem posix_file_system;

}  // namespace

FileSystem& platform_file_system() { return posix_file_system; }

}  // namespace startoffset
