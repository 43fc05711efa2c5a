// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A file read once from its start to its end, as bytes: the list of
// directories that the batch program takes from a file or from standard
// input.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace startoffset {

// What a read gives when an interrupt (see platform/interrupt.h) ended
// its wait for input.
inline constexpr std::ptrdiff_t list_read_interrupted = -2;

class ListInput {
 public:
  virtual ~ListInput() = default;
  // Reads up to count bytes: the number read, 0 at the end, -1 when the
  // read failed (error() then says why), list_read_interrupted once an
  // interrupt has come (at once, also while the read waits for input).
  virtual std::ptrdiff_t read(char* buffer, std::size_t count) = 0;
  virtual std::string error() = 0;
};

// The longest path the system takes, in bytes.
std::size_t longest_path();

// Opens `name` for reading ("-": standard input). Nothing, with the
// system's reason in `error`, when it cannot be opened.
std::unique_ptr<ListInput> open_list_input(const std::string& name, std::string& error);

}  // namespace startoffset
