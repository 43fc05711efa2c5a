// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What a POSIX wait needs of the interrupts that watch_interrupts watches
// (included by the POSIX platform files only).
#pragma once

namespace startoffset {

// A descriptor that becomes readable once an interrupt has come, to be
// polled beside the one waited on; -1 before watch_interrupts.
int interrupt_wake_descriptor();

// Waits until `descriptor` takes bytes (a pipe, a FIFO or a terminal with
// room): true then, or on an error that the write will tell. Once an
// interrupt has come, a reader that still does not read is waited for
// half a second at most, counted from the first wait that saw the
// interrupt: false then, and at once from then on.
bool wait_to_write(int descriptor);

}  // namespace startoffset
