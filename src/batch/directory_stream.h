// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run's directories in the order of their rows, with shards: the DIR
// arguments, then the names of the list (--from), each a directory, or
// under --recursive a root walked as TreeWalk walks it; of these only the
// shard's (--shard K/N: those whose shard key hashes to K, shard_key.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/name_list.h"
#include "batch/tree_walk.h"

namespace startoffset {

struct PendingDirectory {
  WorkItem item;
  // A directory given by name, not yet opened: the thread that runs it
  // opens it (once, for the check and the run), so that the one thread
  // that hands out the directories does no file system call for it.
  bool unchecked = false;
  // A part of the list that names no directory: why (the row's detail);
  // nothing is run.
  const char* name_problem = nullptr;
};

struct ShardChoice {
  std::uint64_t index = 0;
  std::uint64_t count = 1;
};

class DirectoryStream {
 public:
  // `list` may be null (no --from); it is read as directories are asked for.
  DirectoryStream(std::vector<std::string> arguments, NameList* list, bool recursive,
                  DirectoryAccess access, ShardChoice shard);
  // Lets go of the walked directories this thread opened again for their
  // runs (with one job, after the walk of their root has ended).
  ~DirectoryStream();
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  // The next directory of the shard, or nothing at the end.
  std::optional<PendingDirectory> next();

  // How many directories the shard has in all, once that is known: at
  // once for DIR arguments alone, at the end otherwise.
  std::optional<std::size_t> total() const;

  // From here on, roots are walked with their directories listed ahead.
  void list_ahead(WalkAhead ahead) { ahead_ = std::move(ahead); }

 private:
  std::optional<ListedName> next_name();
  std::optional<PendingDirectory> next_in_order();

  std::vector<std::string> arguments_;
  NameList* list_;
  bool recursive_;
  DirectoryAccess access_;
  ShardChoice shard_;
  std::size_t next_argument_ = 0;
  WalkAhead ahead_;
  std::optional<TreeWalk> tree_;  // the root being walked
  std::size_t arguments_in_shard_ = 0;  // of the DIR arguments
  std::size_t given_ = 0;               // directories of the shard so far
  bool ended_ = false;
};

}  // namespace startoffset
