// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Writing to a Windows handle without buffering (used only by the Windows
// platform files).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>

namespace startoffset {

// Writes all bytes, retrying the rest of a partial write; the rest of the
// bytes are dropped when a call fails. False when a call failed.
inline bool write_all(HANDLE handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    const auto part = static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFFFFF));
    DWORD written = 0;
    if (WriteFile(handle, bytes, part, &written, nullptr) == 0 || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace startoffset
