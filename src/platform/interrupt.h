// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Interrupts from the user or the system (SIGINT, SIGTERM and SIGHUP on
// POSIX systems; Ctrl-C, Ctrl-Break and the console's close on Windows),
// taken as a request to stop at the next safe point rather than at once.
#pragma once

namespace startoffset {

// From now on the first interrupt of each kind only sets a flag; a second
// one of the same kind ends the process as it would have without this.
// Clears any interrupt seen so far.
void watch_interrupts();

// The number of the signal that interrupted the process (2 for SIGINT or
// Ctrl-C, 15 for SIGTERM or the console's close, 1 for SIGHUP), or 0
// while none has.
int interrupt_signal();

}  // namespace startoffset
