// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A directory whose files only the program's user can have put there: the
// directory at a path, its last part opened without following a link,
// refused when it belongs to another user than the program's own or root,
// or when others may write in it (sticky or not: any user could then have
// put a file there first). What is read from it is then the user's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/open_directory.h"
#include "platform/file_calls.h"

namespace startoffset {

struct OwnedDirectory {
  std::shared_ptr<const OpenDirectory> directory;  // nothing when refused
  std::vector<DirectoryEntry> entries;             // its entries, as listed once
  std::string problem;                             // why it was refused
};

inline constexpr const char* other_owner_text = "owned by another user";
inline constexpr const char* writable_by_others_text = "writable by others";

OwnedDirectory open_owned_directory(const std::string& path,
                                    const FileCalls& calls = system_file_calls());

}  // namespace startoffset
