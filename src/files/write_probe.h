// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What writing a file would fail with, for a dry run, by the same rules
// as the write itself (files/replacement.h), without writing.
#pragma once

#include <optional>
#include <string>

#include "files/name_lookup.h"

namespace startoffset {

class WriteProbe {
 public:
  explicit WriteProbe(NameLookup& names) : names_(names), calls_(names.calls()) {}

  // What writing the file would fail with; nothing when the write can
  // be expected to go through. Writes nothing.
  std::optional<std::string> write_problem(const char* name);

 private:
  std::optional<std::string> probe_problem(const OpenDirectory& directory, const std::string& name,
                                           bool follow);

  NameLookup& names_;
  const FileCalls& calls_;
};

}  // namespace startoffset
