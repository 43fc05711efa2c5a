// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <sched.h>

#include "platform/thread_files.h"

namespace startoffset {

bool give_thread_own_file_table() { return ::unshare(CLONE_FILES) == 0; }

bool thread_file_tables_exist() { return true; }

}  // namespace startoffset
