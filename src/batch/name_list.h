// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names read one at a time from a stream of bytes: the list of directories
// of --from, one a line or each ended by NUL. Only the name being read is
// held, so that a list of any length takes the same memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace startoffset {

class NameList {
 public:
  // Reads up to count bytes: the number read, 0 at the end, -1 on a failure.
  using Reader = std::function<std::ptrdiff_t(char* buffer, std::size_t count)>;

  // With `null_separated` each name ends in NUL and is taken as it is.
  // Otherwise each ends in LF and a CR before the LF is dropped (a list
  // written on Windows). Empty names are skipped; the last name needs no
  // separator after it.
  NameList(Reader read, bool null_separated);

  // The next name; nothing at the end of the list or after a failed read.
  std::optional<std::string> next();
  bool failed() const { return failed_; }

 private:
  bool fill();

  Reader read_;
  char separator_;
  bool strip_cr_;
  std::string buffer_;
  std::size_t at_ = 0;  // buffer_[at_ ..) is not yet taken
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace startoffset
