// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include "platform/standard_streams.h"
#include "platform/win32_write.h"

namespace startoffset {
namespace {

HANDLE handle_of(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// The system's text for an error code, without the line end; "system error
// N" when the system has none.
std::string reason(DWORD error) {
  char text[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                     0, text, sizeof text, nullptr);
  std::string message(text, length);
  message.erase(message.find_last_not_of("\r\n ") + 1);
  return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace

bool stream_is_terminal(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

std::optional<std::uint32_t> stream_terminal_width(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handle_of(stream), &info) == 0) return std::nullopt;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (width <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(width);
}

std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes) {
  const HANDLE handle = handle_of(stream);
  // A process started without the stream has no handle for it at all.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return reason(ERROR_INVALID_HANDLE);
  SetLastError(ERROR_SUCCESS);
  if (write_all(handle, bytes.data(), bytes.size())) return std::nullopt;
  const DWORD error = GetLastError();
  return reason(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  write_to_stream(StandardStream::error, line);
}

}  // namespace startoffset
