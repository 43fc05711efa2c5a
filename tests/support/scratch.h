// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Files that tests make for themselves, under the tests' scratch directory,
// and the bytes of files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace startoffset::testing {

// A path that no other test uses: the running test's name, a counter and
// the stem. Nothing stands there yet.
std::string scratch_path(std::string_view stem);

// A new file of these bytes at a scratch path for the stem; its path.
std::string scratch_file(std::string_view stem, std::string_view bytes);

// The bytes of a file; nothing when it cannot be opened.
std::optional<std::string> file_bytes(const std::filesystem::path& path);
// The bytes of a file, or an empty string when there is none.
std::string read_file(const std::filesystem::path& path);
// Creates or empties the file and writes the bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The example's parameter files as they come from Windows (one item a line,
// CR LF): with the offset 2.5 the start offset is 295.887.
inline const std::string example_fft = "7\r\n143512\r\n";
inline const std::string example_sr = "44100\r\n4096\r\n100\r\n";

}  // namespace startoffset::testing
