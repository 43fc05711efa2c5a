// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What the batch program's tests can do only on some platforms: symbolic
// links to directories, names that are arbitrary bytes, and a real
// interrupt signal. Each returns false where the platform cannot, and the
// test is then skipped.
#pragma once

#include <filesystem>

namespace startoffset::testing {

// Makes `link` a symbolic link to the directory `target`.
bool make_directory_link(const std::filesystem::path& target, const std::filesystem::path& link);

// True when a file name may hold any byte but '/' and NUL (not UTF-8).
bool byte_names_supported();

// Raises SIGINT in the calling thread, as Ctrl-C on a terminal would.
bool raise_interrupt();

}  // namespace startoffset::testing
