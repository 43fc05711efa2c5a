// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The walk of one root under --recursive: the root, and below it every
// directory that holds a parameter file, in byte order of the paths.
// Directories are found one at a time as they are asked for. The walk
// keeps each directory it has yet to list as a node (its name and its
// parent), and opens none itself: the file rules of opening one again
// below its root are files/directory_walk's, so that the memory and the
// open directories of the walk do not grow with the depth of the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch/listing_ahead.h"
#include "batch/worker_threads.h"
#include "files/directory_files.h"
#include "files/directory_walk.h"

namespace startoffset {

struct WorkItem {
  // As given; empty for a directory the walk found below a root, whose
  // path is joined when its row is made (open_found).
  std::string directory;
  // Set when the directory cannot be read: the system's reason.
  std::optional<std::string> problem;
  // The directory opened, for the run to work in.
  std::shared_ptr<const OpenDirectory> opened;
  // Found by the walk: the root (none for a root that cannot be read) and
  // the directory's node.
  std::shared_ptr<const WalkRoot> root;
  std::shared_ptr<const WalkNode> node;
  // The directory's entries as the walk listed them, for its run.
  std::shared_ptr<const std::vector<DirectoryEntry>> entries;
};

// Opens a directory given by name for its run: `item.opened`, or
// `item.problem` with the system's reason.
void open_given(WorkItem& item, const DirectoryAccess& access);

// Makes a directory that the walk found ready for its run, on the thread
// that runs it: its path joined, and the directory opened there again
// below its root (`item.opened`, or `item.problem`).
void open_found(WorkItem& item);

// True for the names of the parameter files, ignoring ASCII case, as the
// run opens them: "fft.txt", "SR.TXT".
bool is_parameter_file_name(std::string_view name);

// Threads that list the walk's directories ahead of it (none: each is
// listed when the walk comes to it, and the walk's own thread runs it:
// the directory is handed on open, with its entries). Each opens a
// directory again below its root and hands on only its entries.
struct WalkAhead {
  std::size_t threads = 0;
  ThreadStarter start_thread;
};

class TreeWalk {
 public:
  TreeWalk(std::string root, const DirectoryAccess& access, WalkAhead ahead = {});
  // Lets go of the directories the walk's thread keeps for it.
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next directory, or nothing at the end.
  std::optional<WorkItem> next();

 private:
  // A directory still to be listed.
  struct Pending {
    std::shared_ptr<const WalkNode> node;
    // Its listing, asked for ahead of the walk.
    mutable std::shared_ptr<ListingAhead::Ticket> ahead;
  };
  struct InWalkOrder {
    bool operator()(const Pending& a, const Pending& b) const {
      return walks_before(*a.node, *b.node);
    }
  };

  void list_ahead();
  void add_pending(Pending pending);
  DirectoryListing take_listing(Pending& current);
  bool add_entries(const Pending& current, const DirectoryListing& listing);

  std::string root_path_;
  const DirectoryAccess& access_;
  std::shared_ptr<const WalkRoot> root_;
  // Directories still to be listed, first in order first. A directory's
  // entries all come after it, so that taking the first each time gives
  // every path in byte order.
  std::set<Pending, InWalkOrder> pending_;
  // The first of pending_ whose listing is not asked for (all before it are).
  std::set<Pending, InWalkOrder>::iterator unasked_ = pending_.end();
  // The first of pending_ are listed ahead, at most this many at once.
  std::size_t ahead_limit_ = 0;
  std::size_t listed_ahead_ = 0;
  std::unique_ptr<ListingAhead> ahead_;
};

}  // namespace startoffset
