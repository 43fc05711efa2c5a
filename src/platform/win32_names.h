// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names between the programs and the Windows calls (used only by the
// Windows platform files). Inside the programs a name is UTF-8 bytes; it
// becomes UTF-16 only at a wide call, and what a call gives back becomes
// UTF-8 again (text/utf16.h), so that no name passes through the ANSI code
// page and its best-fit mapping of one character onto another.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/utf16.h"

namespace startoffset {

// The UTF-16 of a name; nothing when the bytes are not UTF-8.
inline std::optional<std::wstring> wide_name(std::string_view name) {
  const std::optional<std::u16string> units = utf16_from_utf8(name);
  if (!units) return std::nullopt;
  return std::wstring(units->begin(), units->end());
}

// The UTF-8 of what a wide call gave.
inline std::string utf8_name(std::wstring_view name) {
  return utf8_from_utf16(std::u16string(name.begin(), name.end()));
}

// The full path of a path as the system reads it (".." and "/" resolved,
// "C:sub" in the drive's current directory); the path itself when the
// system cannot say.
inline std::wstring full_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// A full path in the form that the system takes as it stands and at any
// length ("\\?\C:\...", "\\?\UNC\server\share\..."); a path already in it,
// or a device's ("\\.\"), stays as it is.
inline std::wstring long_path(const std::wstring& full) {
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return full;
}

// The system's text for an error code, as UTF-8 and without its line end;
// empty when the system has none.
inline std::string system_message(DWORD code) {
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, sizeof text / sizeof text[0], nullptr);
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
    --length;
  }
  return utf8_name(std::wstring_view(text, length));
}

}  // namespace startoffset
