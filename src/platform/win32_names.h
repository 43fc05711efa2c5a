// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names between the programs and the Windows calls (used only by the
// Windows platform files). Inside the programs a name is UTF-8 bytes; it
// becomes UTF-16 only at a wide call, and what a call gives back becomes
// UTF-8 again (text/utf16.h), so that no name passes through the ANSI code
// page and its best-fit mapping of one character onto another.
#pragma once

#include <windows.h>

#include <cstddef>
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

// A full path in the form that the system takes as it stands and at any
// length ("\\?\C:\...", "\\?\UNC\server\share\..."); a path already in it,
// or a device's ("\\.\"), stays as it is.
inline std::wstring long_path(const std::wstring& full) {
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return full;
}

// The current directory's full path in that form, as the system holds it.
inline std::wstring current_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length < path.size()) {
      path.resize(length);
      return long_path(path);
    }
    path.resize(length);
  }
}

// The longest name of one file that Windows file systems hold, and the
// longest path its calls take, in UTF-16 units.
inline constexpr std::size_t longest_component = 255;
inline constexpr std::size_t longest_wide_path = 32767;

inline bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The part of a path in the long form that ".." does not go above:
// "\\?\C:", "\\?\UNC\server\share", "\\?\Volume{...}".
inline std::size_t root_length(const std::wstring& path) {
  std::size_t at = std::wstring::npos;
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    at = path.find(L'\\', 8);
    if (at != std::wstring::npos) at = path.find(L'\\', at + 1);
  } else if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    at = path.find(L'\\', 4);
  }
  return at == std::wstring::npos ? path.size() : at;
}

// A path built by the program, or the system's code for why it cannot be.
struct BuiltPath {
  std::wstring path;
  DWORD problem = 0;
};

// The full path, in the long form, of `name` inside the directory at
// `base` (a full path in that form), built here and never by the system,
// whose own resolution strips trailing dots and spaces and turns "CON"
// into the console: empty parts and "." are dropped, ".." takes off the
// part before it (never the root), and every other part is joined as it
// stands. A name that starts with a root of its own ("C:\", "\\server\share",
// "\") starts there; a "\\?\" or "\\.\" path is taken as it is. "C:" and
// "C:sub" are relative to the drive's current directory only in the
// current directory (`drives`) and only where the drive exists:
// elsewhere, as in any later part, a ":" would name a stream of a file, so
// a part holding one is refused as a name that no folder can hold. A part
// or a path too long for the system is refused as such.
inline BuiltPath joined_path(const std::wstring& base, std::wstring_view name, bool drives) {
  if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) {
    if (name.size() > longest_wide_path) return {{}, ERROR_FILENAME_EXCED_RANGE};
    return {std::wstring(name)};
  }
  std::wstring path;
  std::size_t rest = 0;  // where the parts joined to `path` start
  const bool lettered =
      name.size() >= 2 && name[1] == L':' &&
      ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'));
  if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) {
    const std::size_t server_end = name.find_first_of(L"\\/", 2);
    if (server_end == std::wstring_view::npos || server_end == 2) return {{}, ERROR_BAD_PATHNAME};
    std::size_t share_end = name.find_first_of(L"\\/", server_end + 1);
    if (share_end == std::wstring_view::npos) share_end = name.size();
    if (share_end == server_end + 1) return {{}, ERROR_BAD_PATHNAME};
    path = L"\\\\?\\UNC\\";
    path.append(name.substr(2, server_end - 2)).append(L"\\");
    path.append(name.substr(server_end + 1, share_end - server_end - 1));
    rest = share_end;
  } else if (lettered && name.size() > 2 && is_separator(name[2])) {
    path = L"\\\\?\\";
    path.append(name.substr(0, 2));
    rest = 2;
  } else if (lettered && drives) {
    // The drive's current directory, which only the system knows; a
    // letter that names no drive makes "a:b" a name holding a ":".
    std::wstring drive(name.substr(0, 2));
    if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_NO_ROOT_DIR) {
      return {{}, ERROR_INVALID_NAME};
    }
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetFullPathNameW(drive.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                      nullptr)) >= full.size()) {
      full.resize(length);
    }
    if (length == 0) return {{}, GetLastError()};
    full.resize(length);
    path = long_path(full);
    rest = 2;
  } else if (!name.empty() && is_separator(name[0])) {
    path = base.substr(0, root_length(base));
  } else {
    path = base;
  }
  const std::size_t root = root_length(path);
  while (path.size() > root && is_separator(path.back())) path.pop_back();
  while (rest < name.size()) {
    std::size_t end = name.find_first_of(L"\\/", rest);
    if (end == std::wstring_view::npos) end = name.size();
    const std::wstring_view part = name.substr(rest, end - rest);
    rest = end + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      const std::size_t last = path.find_last_of(L'\\');
      path.resize(last == std::wstring::npos || last < root ? root : last);
      continue;
    }
    if (part.find(L':') != std::wstring_view::npos) return {{}, ERROR_INVALID_NAME};
    if (part.size() > longest_component) return {{}, ERROR_FILENAME_EXCED_RANGE};
    path += L'\\';
    path.append(part);
  }
  if (path.size() <= root) path += L'\\';
  if (path.size() > longest_wide_path) return {{}, ERROR_FILENAME_EXCED_RANGE};
  return {std::move(path)};
}

// The system's text for an error code, as UTF-8 and without its line end;
// empty when the system has none (system_error_text gives one then).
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

// The text every reason shown on Windows comes from: the system's, or
// "system error N" when the system has none.
inline std::string system_error_text(DWORD code) {
  std::string text = system_message(code);
  return text.empty() ? "system error " + std::to_string(code) : text;
}

}  // namespace startoffset
