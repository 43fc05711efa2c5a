// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/batch_platform.h"

namespace startoffset::testing {

// Symbolic links need a privilege on Windows, and wine has none to give.
bool make_directory_link(const std::filesystem::path& /*target*/,
                         const std::filesystem::path& /*link*/) {
  return false;
}

// Names are UTF-16 on Windows, held as UTF-8: bytes that are not UTF-8 name
// nothing there.
bool byte_names_supported() { return false; }

// Ctrl-C reaches a process through its console, which a test under wine
// does not have.
bool raise_interrupt() { return false; }

}  // namespace startoffset::testing
