// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "platform/thread_files.h"

namespace startoffset {

// Handles belong to the process; there is no table of a thread's own.
bool give_thread_own_file_table() { return false; }

bool thread_file_tables_exist() { return false; }

}  // namespace startoffset
