// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The last failure of the file layer on this thread, as
// FileSystem::last_error and last_failure_was_missing tell it: one file
// layer serves many threads, each its own failures.
#pragma once

#include <optional>
#include <string>

#include "files/open_directory.h"
#include "platform/file_calls.h"

namespace startoffset {

// Keeps the system's failure as this thread's last, its reason in the
// system's words; a file missing in a directory that is gone says that
// the directory no longer exists. Nothing, for a caller that returns it.
std::nullopt_t keep_failure(const FileCalls& calls, const SystemError& error,
                            const OpenDirectory* in_directory = nullptr);
// Keeps a rule's own text as this thread's last failure.
std::nullopt_t keep_failure(const char* text);

const std::string& last_failure_text();
bool last_failure_was_missing_file();

}  // namespace startoffset
