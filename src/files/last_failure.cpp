// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/last_failure.h"

namespace startoffset {
namespace {

struct Failure {
  std::string text;
  bool missing = false;
};
thread_local Failure last_failure;

}  // namespace

std::nullopt_t keep_failure(const FileCalls& calls, const SystemError& error,
                            const OpenDirectory* in_directory) {
  // Set before either return, so that a file in a vanished directory counts as missing too.
  last_failure.missing = error.fault == Fault::missing;
  if (in_directory != nullptr && error.fault == Fault::missing &&
      calls.directory_removed(in_directory->handle())) {
    last_failure.text = in_directory->is_current()
                            ? std::string("the current directory no longer exists")
                            : "the directory " + in_directory->path() + " no longer exists";
    return std::nullopt;
  }
  last_failure.text = calls.error_text(error.code);
  return std::nullopt;
}

std::nullopt_t keep_failure(const char* text) {
  // Cleared, or an earlier missing file would still be reported along with this text.
  last_failure.missing = false;
  last_failure.text = text;
  return std::nullopt;
}

// The reference is to this thread's own record: the next keep_failure on the thread changes the
// text behind it, so a caller that needs it longer copies it.
const std::string& last_failure_text() { return last_failure.text; }

bool last_failure_was_missing_file() { return last_failure.missing; }

}  // namespace startoffset
