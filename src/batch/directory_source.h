// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The directories of one batch, in the order of their rows: the arguments
// in their order, or under --recursive each argument as a root and below it
// every directory that holds a parameter file, in byte order of the paths.
// Directories are found one at a time as they are asked for, so that the
// walk holds only the entries of the directories along its way, not the
// whole tree. Below a root, each directory is opened inside its parent,
// never through a symbolic link, so that a directory swapped for a link
// while the walk runs is not entered and depth is not limited by the
// length of a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/listing_ahead.h"
#include "files/directory_files.h"

namespace startoffset {

// A root of the walk: its path as given, and which directory the walk
// found there.
struct WalkRoot {
  std::string path;
  const FileCalls* calls = nullptr;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct WorkItem {
  std::string directory;  // as given, or the root joined with the path below it
  // Set when the directory cannot be read: the system's reason.
  std::optional<std::string> problem;
  // The directory as the walk opened it, for the run to work in.
  std::shared_ptr<const OpenDirectory> opened;
  // Below a root: the root, and the names that lead from it to the
  // directory, joined by '/' (empty for the root itself).
  std::shared_ptr<const WalkRoot> root;
  std::string below;
};

// A directory of the walk opened again, on a thread other than the walk's
// (one whose open files are its own, so that the walk's handles mean
// nothing there): the root by its path, which must still be the directory
// the walk found there, then each name below it inside the one before,
// never through a symbolic link. Each thread keeps the directories it
// opened last, so that the next directory of a block costs one open.
DirectoryOpening reopen_walked(const std::shared_ptr<const WalkRoot>& root,
                               const std::string& below);
// Lets go of the directories the calling thread keeps for reopen_walked.
void forget_reopened();

// The file system as the walk sees it (the platform's, or a test's fake).
struct DirectoryAccess {
  // A root, by its path (a link is followed).
  std::function<DirectoryListing(const std::string& path)> list = list_directory;
  // A directory inside one that `list` or `list_below` opened.
  std::function<DirectoryListing(const std::shared_ptr<const OpenDirectory>& parent,
                                 const std::string& name)>
      list_below = startoffset::list_below;
  // A directory given by name, opened for its run (a link is followed):
  // the directory, or the system's reason why it cannot be opened. A fake
  // may give neither: the run then opens the directory itself.
  std::function<DirectoryOpening(const std::string& path)> open = [](const std::string& path) {
    return open_directory(path);
  };
};

// Opens a directory given by name for its run: `item.opened`, or
// `item.problem` with the system's reason.
void open_given(WorkItem& item, const DirectoryAccess& access);

// True for the names of the parameter files, ignoring ASCII case, as the
// run opens them: "fft.txt", "SR.TXT".
bool is_parameter_file_name(std::string_view name);

// Threads that list the walk's directories ahead of it (none: each is
// listed when the walk comes to it).
struct WalkAhead {
  std::size_t threads = 0;
  ThreadStarter start_thread;
  // The threads started keep their open files in tables of their own: each
  // opens a directory again below its root (reopen_walked) and hands on
  // only its entries. Otherwise they share the walk's handles and list
  // each directory inside its parent's.
  bool own_file_tables = false;
};

class DirectorySource {
 public:
  DirectorySource(std::vector<std::string> arguments, bool recursive, DirectoryAccess access,
                  WalkAhead ahead = {});
  ~DirectorySource();
  DirectorySource(const DirectorySource&) = delete;
  DirectorySource& operator=(const DirectorySource&) = delete;

  // The next directory, or nothing at the end.
  std::optional<WorkItem> next();

  // How many directories there are in all, once that is known: at once
  // for a list of directories, at the end of the walk under --recursive.
  std::optional<std::size_t> total() const;

 private:
  std::optional<WorkItem> next_in_tree();
  void list_ahead();

  std::vector<std::string> arguments_;
  bool recursive_;
  DirectoryAccess access_;
  std::size_t next_argument_ = 0;
  std::size_t given_ = 0;
  // A directory still to be listed: its path below the root, and where it
  // is found (no parent: by its path).
  struct Pending {
    std::string below;
    std::string path;
    std::shared_ptr<const OpenDirectory> parent;
    std::string name;
    std::shared_ptr<const WalkRoot> root;
    // Its listing, asked for ahead of the walk.
    mutable std::shared_ptr<ListingAhead::Ticket> ahead;
    bool operator<(const Pending& other) const { return below < other.below; }
  };
  // Paths below the current root still to be listed, smallest first. A
  // path's entries are all greater than the path itself, so that taking
  // the smallest each time gives every path in byte order.
  std::set<Pending> pending_;
  // The first of pending_ whose listing is not asked for (all before it are).
  std::set<Pending>::iterator unasked_ = pending_.end();
  void add_pending(Pending pending);
  DirectoryListing take_listing(Pending& current);
  bool add_entries(const Pending& current, DirectoryListing& listing);
  bool in_root_ = false;
  // The first of pending_ are listed ahead, at most this many at once
  // (each listing holds its directory open until the walk takes it).
  std::size_t ahead_limit_ = 0;
  std::size_t listed_ahead_ = 0;
  bool own_tables_ = false;
  std::unique_ptr<ListingAhead> ahead_;
};

}  // namespace startoffset
