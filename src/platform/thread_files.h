// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A table of open files for one thread alone.
#pragma once

namespace startoffset {

// Gives the calling thread a table of open files of its own, a copy of the
// process's: what it opens and closes from then on is its own, and what
// other threads open later it does not see. Threads that open and close
// many files at once then no longer wait for each other on the one table
// (on Linux every open and close takes its lock). False where the system
// cannot do that (Windows); nothing changes then.
bool give_thread_own_file_table();

// Whether threads can have tables of their own here at all.
bool thread_file_tables_exist();

}  // namespace startoffset
