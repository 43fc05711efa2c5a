// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The syncs and placements of a block of new files held back
// (Durability::held), for a caller that makes many of them durable
// together: the file systems they are on, each synced once for all of
// them, and each held file put in place or removed. The order of these
// steps is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/directory_files.h"

namespace startoffset {

class HeldFileSystems {
 public:
  // The file system of a held file's directory, by its index here;
  // nothing for a file synced by itself, which needs no sync of its file
  // system. A directory whose file system cannot be told counts as one of
  // its own.
  std::optional<std::size_t> add(const HeldReplacement& held);
  // Syncs each file system once; the reasons of those that fail are kept.
  void sync();
  // Why the last sync of that file system failed; nothing when it did not.
  const std::optional<std::string>& failure(std::size_t index) const {
    return file_systems_[index].failure;
  }

 private:
  struct FileSystemSynced {
    std::uint64_t device = 0;
    std::shared_ptr<const OpenDirectory> directory;  // one of its directories
    std::optional<std::string> failure;
  };
  std::vector<FileSystemSynced> file_systems_;
};

// Puts a held file in its target's place (the new file is removed when it
// cannot be). A file synced by itself has its directory synced after the
// rename; one copied into the old file in place, because the rename was
// refused, is synced before it is closed. The reason it is not durably in
// place, or nothing.
std::optional<std::string> place_held(const HeldReplacement& held);

// Removes a held file: the old one stays.
void discard_held(const HeldReplacement& held);

}  // namespace startoffset
