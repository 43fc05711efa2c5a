// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The syncs and placements of a block of files held back
// (Durability::held), for a caller that makes many of them durable
// together: the file systems they are on, each synced once for all of
// them where that sync reaches the file system's store, the files of the
// others synced one by one, and each held file put in place or removed.
// The order of these steps is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/open_directory.h"
#include "files/replacement.h"

namespace startoffset {

class HeldFileSystems {
 public:
  // The file system of a held file's directory, by its index here;
  // nothing for a file synced by itself, which needs no sync of its file
  // system. A directory whose file system cannot be told counts as one of
  // its own.
  std::optional<std::size_t> add(const HeldReplacement& held);
  // Syncs each file system whose sync reaches its store once; the reasons
  // of those that fail are kept.
  void sync();
  // Whether that file system's sync reaches its store: where not, each of
  // its files is synced by itself (sync_held) and its directory after the
  // rename.
  bool syncs_whole(std::size_t index) const { return file_systems_[index].whole; }
  // Why the last sync of that file system failed; nothing when it did not.
  const std::optional<std::string>& failure(std::size_t index) const {
    return file_systems_[index].failure;
  }

 private:
  struct FileSystemSynced {
    std::uint64_t device = 0;
    std::shared_ptr<const OpenDirectory> directory;  // one of its directories
    bool whole = true;
    std::optional<std::string> failure;
  };
  std::vector<FileSystemSynced> file_systems_;
};

// Syncs a held file by itself, through the handle it is held by: the
// reason it is not on the disk, or nothing.
std::optional<std::string> sync_held(const HeldReplacement& held);

// Puts a held file in its target's place (the new file is removed when it
// cannot be; an unchanged one stays as it is). A file synced by itself
// (held.synced, or `synced_now` by sync_held) has its directory synced
// after the rename; one copied into the old file in place, because the
// rename was refused, is synced before it is closed. The reason it is not
// durably in place, or nothing.
std::optional<std::string> place_held(const HeldReplacement& held, bool synced_now = false);

// Removes a held file: the old one stays.
void discard_held(const HeldReplacement& held);

}  // namespace startoffset
