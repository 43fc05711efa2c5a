// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <string>

#include "platform/interrupt.h"
#include "platform/list_input.h"
#include "platform/win32_names.h"

namespace startoffset {
namespace {

// The system's text without its full stop.
std::string message_of(DWORD code) {
  std::string text = system_error_text(code);
  if (text.ends_with('.')) text.pop_back();
  return text;
}

class HandleInput final : public ListInput {
 public:
  HandleInput(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleInput() override {
    if (owned_) CloseHandle(handle_);
  }
  HandleInput(const HandleInput&) = delete;
  HandleInput& operator=(const HandleInput&) = delete;

  std::ptrdiff_t read(char* buffer, std::size_t count) override {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return 0;
    if (interrupt_signal() != 0) return list_read_interrupted;
    DWORD got = 0;
    const DWORD wanted = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
    if (ReadFile(handle_, buffer, wanted, &got, nullptr) != 0) return got;
    const DWORD code = GetLastError();
    // Ctrl-C ends a read of the console.
    if (interrupt_signal() != 0) return list_read_interrupted;
    // The writer of a pipe has closed it: the end of the list.
    if (code == ERROR_BROKEN_PIPE) return 0;
    error_ = code;
    return -1;
  }

  std::string error() override { return message_of(error_); }

 private:
  HANDLE handle_;
  bool owned_;
  DWORD error_ = 0;
};

}  // namespace

// A wide path holds up to 32767 characters; as UTF-8 that is more than
// the 64 KiB that bound a name of a list anyway.
std::size_t longest_path() { return 32767 * 3; }

std::unique_ptr<ListInput> open_list_input(const std::string& name, std::string& error) {
  if (name == "-") return std::make_unique<HandleInput>(GetStdHandle(STD_INPUT_HANDLE), false);
  const std::optional<std::wstring> wide = wide_name(name);
  if (!wide) {
    error = message_of(ERROR_NO_UNICODE_TRANSLATION);
    return nullptr;
  }
  // The path built by the program, as for a directory's name.
  const BuiltPath path = joined_path(current_folder(), *wide, true);
  if (path.problem != 0) {
    error = message_of(path.problem);
    return nullptr;
  }
  const HANDLE handle =
      CreateFileW(path.path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = message_of(GetLastError());
    return nullptr;
  }
  return std::make_unique<HandleInput>(handle, true);
}

}  // namespace startoffset
