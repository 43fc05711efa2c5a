// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The new files of a block of directories, made durable together: each
// directory's new file is written and held back (Durability::held), then
// one sync of each file system the block writes to puts every new file's
// bytes on the disk, then the renames, then one more sync of each file
// system puts the renames there. A sync per file costs about as much as
// one of the whole file system; two for a block instead of two for each
// directory is what makes a durable run over many directories cheap.
//
// Where the system has no sync of a whole file system that reports its
// errors, each new file was synced as it was closed, and each directory
// is synced after its rename instead. Where the file system's sync does
// not reach its store (FUSE, a network file system, a type not known to),
// each of its new files is synced through the handle it is held by before
// the renames, and its directory after its rename; a failure of either
// fails that directory alone.
//
// A file that already held the new bytes (left unchanged) is made durable
// as well: its file system joins the block's first sync, or it is synced
// by itself with its directory, before its row says so.
//
// A failed sync before the renames leaves every old file of that file
// system in place and removes the new ones; a failed sync after them
// fails the directories whose renames it was to keep (their new files
// hold the names, but may not after a power loss).
//
// A rename refused because another program holds the old file open has
// the new bytes copied into the old file in place; that copy is synced by
// itself before the block's second sync, which does not cover it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "files/directory_files.h"

namespace startoffset {

class DurableBlock {
 public:
  explicit DurableBlock(std::size_t directories);

  // Where the run of directory `index` holds its new files back.
  std::vector<HeldReplacement>* held(std::size_t index) { return &held_[index]; }

  // Puts every held file in place durably. For each directory, the reason
  // its new file is not on the disk in place; nothing when it is (or when
  // it held nothing back).
  std::vector<std::optional<std::string>> commit();

 private:
  std::vector<std::vector<HeldReplacement>> held_;
};

}  // namespace startoffset
