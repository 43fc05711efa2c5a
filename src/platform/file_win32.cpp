#include <windows.h>

#include "platform/file.h"

namespace startoffset {
namespace {

HANDLE to_handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

class Win32FileSystem final : public FileSystem {
 public:
  std::optional<FileHandle> open_for_reading(const char* name) override {
    return open_file(name, GENERIC_READ, OPEN_EXISTING);
  }

  std::optional<FileHandle> create_for_writing(const char* name) override {
    return open_file(name, GENERIC_WRITE, CREATE_ALWAYS);
  }

  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    DWORD got = 0;
    if (!ReadFile(to_handle(file), buffer, static_cast<DWORD>(count), &got, nullptr)) {
      failure_ = GetLastError();
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    std::size_t taken = 0;
    while (taken < count) {
      DWORD put = 0;
      if (!WriteFile(to_handle(file), bytes + taken, static_cast<DWORD>(count - taken), &put,
                     nullptr)) {
        failure_ = GetLastError();
        break;
      }
      if (put == 0) {
        failure_ = ERROR_DISK_FULL;
        break;
      }
      taken += put;
    }
    return taken;
  }

  bool close(FileHandle file) override {
    if (CloseHandle(to_handle(file))) return true;
    failure_ = GetLastError();
    return false;
  }

  std::string last_error() override {
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, failure_, 0, text, sizeof text, nullptr);
    // The system's texts end in ".\r\n"; the line end is the caller's business.
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
      --length;
    }
    if (length == 0) return "system error " + std::to_string(failure_);
    return std::string(text, length);
  }

 private:
  std::optional<FileHandle> open_file(const char* name, DWORD access, DWORD disposition) {
    const HANDLE handle = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      failure_ = GetLastError();
      return std::nullopt;
    }
    return reinterpret_cast<FileHandle>(handle);
  }

  // Kept at the failure itself: later calls may change the thread's last error.
  DWORD failure_ = 0;
};

Win32FileSystem win32_file_system;

}  // namespace

FileSystem& platform_file_system() { return win32_file_system; }

}  // namespace startoffset
