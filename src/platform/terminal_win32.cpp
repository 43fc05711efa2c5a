// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Windows: a console is a screen buffer, never asked in this way.
#include "platform/terminal.h"

namespace startoffset {

bool ask_terminal(std::string_view /*query*/, TerminalAnswerReader& /*reader*/) { return false; }

}  // namespace startoffset
