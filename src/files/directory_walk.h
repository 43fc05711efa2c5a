// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The file rules of a walk through a tree that other users can write: a
// root remembered by which directory it is, each directory below it kept
// as its name and its parent, and opened again on any thread from the
// root, one name inside the other, never through a symbolic link, and
// only while the root's path still names the directory the walk found.
//
// Each thread keeps a few of the directories it opened last (at most
// walk_open_limit, whatever the depth): the next directory of a walk is
// then most often one open inside one of them. The deepest are kept one
// after the other, those above them spread over the rest of the way, so
// that going back up a deep tree opens only a few levels again.
//
// Safe to use from many threads at once; each thread's directories are
// its own, and are closed on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/directory_files.h"

namespace startoffset {

// The file system as the batch reaches it: the system's, or a test's
// table of calls.
struct DirectoryAccess {
  // Every directory is opened and listed through these: a root, and a
  // directory given by name, by its path (a link is followed); those below
  // a root one name inside the other.
  const FileCalls* calls = &system_file_calls();
  // A directory given by name opened for its run in a way of a test's
  // own (nothing: through `calls`). It may give neither a directory nor a
  // reason: the run then opens the directory itself.
  std::function<DirectoryOpening(const std::string& path)> open;
};

// A directory given by name, opened for its run: the directory, or the
// system's reason why it cannot be opened.
DirectoryOpening open_given_directory(const std::string& path, const DirectoryAccess& access);

// A root of a walk: its path as given, and which directory it was.
struct WalkRoot {
  std::string path;
  const FileCalls* calls = nullptr;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// A directory of a walk: its name inside its parent; the root has no
// parent and no name.
struct WalkNode {
  // Let go of one node at a time when the last owner of a chain lets go
  // (never one destructor inside the other, as deep as the tree).
  mutable std::shared_ptr<const WalkNode> parent;
  std::string name;
  std::size_t depth = 0;

  WalkNode(std::shared_ptr<const WalkNode> parent_node, std::string node_name, std::size_t level)
      : parent(std::move(parent_node)), name(std::move(node_name)), depth(level) {}
  ~WalkNode();
  WalkNode(const WalkNode&) = delete;
  WalkNode& operator=(const WalkNode&) = delete;
};

// A node for `name` inside `parent` (nothing: the root).
std::shared_ptr<const WalkNode> walk_node(std::shared_ptr<const WalkNode> parent, std::string name);

// Whether `a`'s path comes before `b`'s in byte order, their names joined
// by '/' below the same root: "a" < "a-b" < "a/x" < "a0".
bool walks_before(const WalkNode& a, const WalkNode& b);

// The root at `path` that `directory` (just opened there) is, or the
// system's reason why it cannot say. The calling thread keeps the
// directory as the root's.
std::shared_ptr<const WalkRoot> remember_root(const std::string& path,
                                              const std::shared_ptr<const OpenDirectory>& directory,
                                              std::string& problem);

// The root at `path`, opened by its path and listed through its own
// handle: its entries, or the system's reason why it cannot be read. Where
// it can, `root` is the root remembered (remember_root), and the calling
// thread keeps its directory.
DirectoryListing list_root(const std::string& path, const DirectoryAccess& access,
                           std::shared_ptr<const WalkRoot>& root);

// The path of a node: the root's path and the names below it joined as
// the system joins them. The calling thread keeps the last path it
// joined, so that a node below it costs only its own names.
std::string walked_path(const WalkRoot& root, const std::shared_ptr<const WalkNode>& node);

// The node's directory opened again below the root on the calling thread,
// its path `path` (walked_path), for a run: the directory, or the
// system's reason (or "the directory was replaced while the walk ran").
DirectoryOpening reopen_walked(const std::shared_ptr<const WalkRoot>& root,
                               const std::shared_ptr<const WalkNode>& node, std::string path);

// The node's entries, read through its own handle, opened as
// reopen_walked opens it; the listing holds no handle.
DirectoryListing list_walked(const std::shared_ptr<const WalkRoot>& root,
                             const std::shared_ptr<const WalkNode>& node);

// The node's directory as the calling thread keeps it, listed there just
// now by list_walked (nothing when it keeps it no more), so that a run on
// the same thread needs no second open of it; it stays open while it is
// held, whatever the thread keeps.
std::shared_ptr<const OpenDirectory> kept_walked(const std::shared_ptr<const WalkRoot>& root,
                                                 const std::shared_ptr<const WalkNode>& node);

// Lets go of the directories the calling thread keeps.
void forget_walked();

// How many directories a thread keeps open for the walk at most.
inline constexpr std::size_t walk_open_limit = 16;
// The fewest: the root and the directory below it last opened.
inline constexpr std::size_t walk_open_least = 2;
// Keeps every thread to `most` directories of the walk from now on
// (walk_open_least to walk_open_limit): fewer open files, under a low
// limit of them, for more directories opened again.
void limit_walk_open(std::size_t most);
// How many directories the calling thread keeps open for the walk now.
std::size_t walked_open_count();

}  // namespace startoffset
