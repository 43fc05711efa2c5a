// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/standard_streams.h"
#include "platform/win32_names.h"
#include "platform/win32_write.h"
#include "text/utf16.h"

namespace startoffset {
namespace {

HANDLE handle_of(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console shows characters, not bytes: the UTF-8 of rows and messages
// goes to it as UTF-16, each byte that is not UTF-8 as U+FFFD. False when
// a call failed.
bool write_console(HANDLE console, std::string_view bytes) {
  const std::u16string units = utf16_for_display(bytes);
  std::wstring text(units.begin(), units.end());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t part = std::min<std::size_t>(text.size() - at, 8192);
    // A pair of surrogates goes out whole.
    if (at + part < text.size() && text[at + part - 1] >= 0xD800 && text[at + part - 1] < 0xDC00) {
      --part;
    }
    DWORD written = 0;
    if (WriteConsoleW(console, text.data() + at, static_cast<DWORD>(part), &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    at += written;
  }
  return true;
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

StreamKind look_at_stream(StandardStream stream) { return {stream_is_terminal(stream), false}; }

// A console is told apart from a file at each write, as a handle may be
// either whatever was looked at before.
std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes,
                                           StreamKind /*kind*/) {
  return write_to_stream(stream, bytes);
}

std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes) {
  const HANDLE handle = handle_of(stream);
  // A process started without the stream has no handle for it at all.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return system_error_text(ERROR_INVALID_HANDLE);
  SetLastError(ERROR_SUCCESS);
  DWORD mode = 0;
  const bool console = GetConsoleMode(handle, &mode) != 0;
  if (console ? write_console(handle, bytes) : write_all(handle, bytes.data(), bytes.size())) {
    return std::nullopt;
  }
  const DWORD error = GetLastError();
  return system_error_text(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  write_to_stream(StandardStream::error, line);
}

}  // namespace startoffset
