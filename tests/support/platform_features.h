// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What the platform lets tests set up; each answer lives in the platform's
// own file, so that tests ask instead of testing the platform themselves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace startoffset::testing {

// The family of the platform the tests run on: "posix" or "windows".
const char* system_family();

// Why no locale with a decimal comma could be set, where none can.
const char* decimal_comma_locale_hint();

// A device that takes no byte, every write failing with "No space left on
// device" (/dev/full); nothing where there is none.
std::optional<std::string> full_device();

// Device files (/dev/zero, /dev/urandom, /dev/full) and symbolic links
// that a test may make without privileges.
bool has_device_files_and_symlinks();

// A command line may hold 100,000 arguments (Windows takes at most 32767
// characters).
bool takes_long_command_lines();

// The C runtime expands wildcard arguments into file names, as for every
// Windows program (elsewhere the shell does, and the program sees them as
// given).
bool runtime_expands_wildcards();

// The descriptors open in the process's table of files, and in the calling
// thread's (which differs from the process's once the thread has a table of
// its own); nothing where the system does not list them (/proc/self/fd).
std::optional<std::size_t> open_descriptors();
std::optional<std::size_t> open_descriptors_of_this_thread();

}  // namespace startoffset::testing
