// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// POSIX systems have no console screen buffer: a terminal takes the bytes
// as they are (platform/terminal.h).
#include "platform/screen_buffer.h"

namespace startoffset {

std::unique_ptr<ScreenBuffer> open_console_screen_buffer() { return nullptr; }

}  // namespace startoffset
