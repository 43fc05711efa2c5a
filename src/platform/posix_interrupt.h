// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What a POSIX wait needs of the interrupts that watch_interrupts watches
// (included by the POSIX platform files only).
#pragma once

namespace startoffset {

// A descriptor that becomes readable once an interrupt has come, to be
// polled beside the one waited on; -1 before watch_interrupts.
int interrupt_wake_descriptor();

}  // namespace startoffset
