// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Windows has no pseudo-terminals of this kind: a console is a screen buffer.
#include "support/terminal_player.h"

namespace startoffset::testing {

std::vector<int> terminal_end_signals() { return {}; }
int terminal_stop_signal() { return 0; }

bool terminal_play_supported() { return false; }

bool keys_can_be_handed_back() { return false; }

TerminalOutcome play_terminal(const TerminalPlay& /*play*/) {
  TerminalOutcome outcome;
  outcome.trouble = "no pseudo-terminals on this platform";
  return outcome;
}

}  // namespace startoffset::testing
