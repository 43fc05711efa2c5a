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

class ListInput {
 public:
  virtual ~ListInput() = default;
  // Reads up to count bytes: the number read, 0 at the end, -1 when the
  // read failed (error() then says why).
  virtual std::ptrdiff_t read(char* buffer, std::size_t count) = 0;
  virtual std::string error() = 0;
};

// Opens `name` for reading ("-": standard input). Nothing, with the
// system's reason in `error`, when it cannot be opened.
std::unique_ptr<ListInput> open_list_input(const std::string& name, std::string& error);

}  // namespace startoffset
