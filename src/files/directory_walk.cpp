// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/directory_walk.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>
#include <vector>

#include "platform/thread_slot.h"

namespace startoffset {
namespace {

// A directory a thread keeps: the node it is (none for the root) and the
// directory opened.
struct Level {
  std::shared_ptr<const WalkNode> node;
  std::shared_ptr<const OpenDirectory> directory;
  std::size_t depth() const { return node ? node->depth : 0; }
};

// What a thread keeps of one walk: levels[0] the root, the others on one
// way down from it, shallowest first; and the last path it joined.
struct Kept final : ThreadValue {
  std::shared_ptr<const WalkRoot> root;
  std::vector<Level> levels;
  std::shared_ptr<const WalkNode> joined_node;
  std::string joined_path;
  std::string joined_separator;  // what follows a name in that path
};
Kept& this_thread_kept() {
  static const ThreadSlot slot;
  return this_thread_value<Kept>(slot);
}

// How many levels each thread keeps (limit_walk_open).
std::atomic<std::size_t> open_limit{walk_open_limit};

// The deepest levels kept one after the other (half of those kept); those
// above them are dropped where they stand closest together.
void keep(Kept& kept_here, Level level) {
  std::vector<Level>& levels = kept_here.levels;
  const std::size_t most = open_limit.load(std::memory_order_relaxed);
  const std::size_t deepest_kept = most / 2;
  while (levels.size() >= most) {
    std::size_t drop = 1;
    if (levels.size() > deepest_kept + 1) {
      std::size_t narrowest = std::numeric_limits<std::size_t>::max();
      for (std::size_t i = 1; i + deepest_kept < levels.size(); ++i) {
        const std::size_t gap = levels[i + 1].depth() - levels[i - 1].depth();
        if (gap < narrowest) {
          narrowest = gap;
          drop = i;
        }
      }
    }
    levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  levels.push_back(std::move(level));
}

DirectoryOpening open_root(const WalkRoot& root) {
  DirectoryOpening opening = open_directory(root.path, *root.calls);
  if (!opening.directory) return opening;
  FileFacts facts;
  SystemError error;
  if (!root.calls->directory_status(opening.directory->handle(), facts, error)) {
    return {nullptr, root.calls->error_text(error.code)};
  }
  if (facts.device != root.device || facts.inode != root.inode) {
    return {nullptr, "the directory was replaced while the walk ran"};
  }
  return opening;
}

// `name` inside `parent`, never through a link, its path `path` (empty
// for a level kept only to open others inside).
DirectoryOpening open_inside(const OpenDirectory& parent, const std::string& name,
                             std::string path) {
  const FileCalls& calls = parent.calls();
  SystemError error;
  const DirectoryHandle handle =
      calls.open_directory(parent.handle(), name.c_str(), /*follow=*/false, error);
  if (handle == no_handle) return {nullptr, calls.error_text(error.code)};
  return {std::make_shared<OpenDirectory>(calls, handle, std::move(path), true), {}};
}

// The calling thread's levels of this root, the root opened again if it
// keeps none; nothing and the reason when the root cannot be opened.
Kept* kept_for(const std::shared_ptr<const WalkRoot>& root, std::string& problem) {
  Kept& here = this_thread_kept();
  if (here.root == root) return &here;
  forget_walked();
  DirectoryOpening opening = open_root(*root);
  if (!opening.directory) {
    problem = std::move(opening.problem);
    return nullptr;
  }
  here.root = root;
  here.levels.push_back(Level{nullptr, std::move(opening.directory)});
  return &here;
}

// The longest path that the system opens in one call (its PATH_MAX less
// room to spare).
constexpr std::size_t longest_path_below = 4000;

// Takes a way of more than one level down (a chain) in as few calls as the
// system allows where it can open a path below a directory without
// following a link, keeping only the last level of each call: how many of
// the way's levels are open. Where a call fails, the rest is taken a level
// at a time, which tells the reason.
std::size_t skip_down(Kept& here, const std::vector<std::shared_ptr<const WalkNode>>& way) {
  const FileCalls& calls = here.levels.back().directory->calls();
  if (way.size() < 2 || calls.open_directory_beneath == nullptr) return 0;
  std::size_t done = 0;
  while (way.size() - done >= 2) {
    std::string path;
    std::size_t end = done;
    for (; end < way.size() && path.size() + 1 + way[end]->name.size() <= longest_path_below;
         ++end) {
      if (!path.empty()) path += '/';
      path += way[end]->name;
    }
    if (end - done < 2) break;  // one level: opened by itself
    SystemError error;
    const DirectoryHandle handle =
        calls.open_directory_beneath(here.levels.back().directory->handle(), path.c_str(), error);
    if (handle == no_handle) break;
    keep(here,
         Level{way[end - 1], std::make_shared<OpenDirectory>(calls, handle, std::string(), true)});
    done = end;
  }
  return done;
}

// Opens the levels down to `node` (kept), from the deepest level kept on
// its way; the reason when one cannot be opened. With `node` null, the
// root's level.
std::optional<std::string> open_down_to(Kept& here, const std::shared_ptr<const WalkNode>& node) {
  std::vector<Level>& levels = here.levels;
  std::size_t found = 0;
  if (node) {
    const WalkNode* cursor = node.get();
    for (std::size_t i = levels.size() - 1; i >= 1; --i) {
      const WalkNode* level = levels[i].node.get();
      if (level->depth > cursor->depth) continue;
      while (cursor->depth > level->depth) cursor = cursor->parent.get();
      if (cursor == level) {
        found = i;
        break;
      }
    }
  }
  levels.resize(found + 1);  // the deeper ones lie on another way
  std::vector<std::shared_ptr<const WalkNode>> way;
  for (std::shared_ptr<const WalkNode> at = node; at && at->depth > levels[found].depth();
       at = at->parent) {
    way.push_back(at);
  }
  std::reverse(way.begin(), way.end());
  std::size_t next = skip_down(here, way);
  for (; next < way.size(); ++next) {
    DirectoryOpening opening = open_inside(*levels.back().directory, way[next]->name, {});
    if (!opening.directory) return std::move(opening.problem);
    keep(here, Level{std::move(way[next]), std::move(opening.directory)});
  }
  return std::nullopt;
}

}  // namespace

void limit_walk_open(std::size_t most) {
  open_limit.store(std::clamp(most, walk_open_least, walk_open_limit));
}

WalkNode::~WalkNode() {
  std::shared_ptr<const WalkNode> up = std::move(parent);
  while (up && up.use_count() == 1) up = std::move(up->parent);
}

std::shared_ptr<const WalkNode> walk_node(std::shared_ptr<const WalkNode> parent,
                                          std::string name) {
  const std::size_t depth = parent ? parent->depth + 1 : 0;
  return std::make_shared<const WalkNode>(std::move(parent), std::move(name), depth);
}

bool walks_before(const WalkNode& a, const WalkNode& b) {
  const WalkNode* x = &a;
  const WalkNode* y = &b;
  bool x_goes_on = false;  // a's path goes on below x (a '/' follows x's name)
  bool y_goes_on = false;
  for (; x->depth > y->depth; x = x->parent.get()) x_goes_on = true;
  for (; y->depth > x->depth; y = y->parent.get()) y_goes_on = true;
  // One is the other's parent, grandparent...: its path is the shorter.
  if (x == y) return y_goes_on;
  for (; x->parent != y->parent; x = x->parent.get(), y = y->parent.get()) {
    x_goes_on = true;
    y_goes_on = true;
  }
  // Two names in one directory: the first byte that differs, a name's end
  // read as '/' where the path goes on, and as less than any byte where
  // it ends.
  const std::string& p = x->name;
  const std::string& q = y->name;
  const std::size_t common = std::min(p.size(), q.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (p[i] != q[i]) return static_cast<unsigned char>(p[i]) < static_cast<unsigned char>(q[i]);
  }
  if (p.size() < q.size()) return !x_goes_on || '/' < static_cast<unsigned char>(q[common]);
  if (q.size() < p.size()) return y_goes_on && static_cast<unsigned char>(p[common]) < '/';
  return false;  // the same name in the same directory: the same node
}

std::shared_ptr<const WalkRoot> remember_root(const std::string& path,
                                              const std::shared_ptr<const OpenDirectory>& directory,
                                              std::string& problem) {
  const FileCalls& calls = directory->calls();
  FileFacts facts;
  SystemError error;
  if (!calls.directory_status(directory->handle(), facts, error)) {
    problem = calls.error_text(error.code);
    return nullptr;
  }
  auto root = std::make_shared<const WalkRoot>(WalkRoot{path, &calls, facts.device, facts.inode});
  forget_walked();
  Kept& kept = this_thread_kept();
  kept.root = root;
  kept.levels.push_back(Level{nullptr, directory});
  return root;
}

DirectoryOpening open_given_directory(const std::string& path, const DirectoryAccess& access) {
  return access.open ? access.open(path) : open_directory(path, *access.calls);
}

DirectoryListing list_root(const std::string& path, const DirectoryAccess& access,
                           std::shared_ptr<const WalkRoot>& root) {
  DirectoryListing listing = list_directory(path, *access.calls);
  if (listing.problem || !listing.directory) return listing;
  std::string problem;
  root = remember_root(path, listing.directory, problem);
  if (!root) listing.problem = std::move(problem);
  return listing;
}

std::string walked_path(const WalkRoot& root, const std::shared_ptr<const WalkNode>& node) {
  if (!node || node->depth == 0) return root.path;
  Kept& here = this_thread_kept();
  if (here.joined_node == node) return here.joined_path;
  // The names below the last path joined, when the node is below it; else
  // all of them.
  std::vector<const WalkNode*> names;
  const WalkNode* at = node.get();
  const std::size_t joined_depth = here.joined_node ? here.joined_node->depth : 0;
  for (; at->depth > joined_depth; at = at->parent.get()) names.push_back(at);
  const bool below_joined = here.joined_node && at == here.joined_node.get();
  if (!below_joined) {
    for (; at->depth > 0; at = at->parent.get()) names.push_back(at);
  }
  std::reverse(names.begin(), names.end());
  const FileCalls& calls = *root.calls;
  std::string& path = here.joined_path;
  if (!below_joined) {
    // The root and the first name as the system joins them; below that,
    // the separator the system puts after a name in this path (on Windows
    // it depends on how the path begins), taken once.
    path = calls.join_name(root.path, names[0]->name);
    here.joined_separator = calls.join_name(path, {}).substr(path.size());
  }
  for (std::size_t i = below_joined ? 0 : 1; i < names.size(); ++i) {
    path += here.joined_separator;
    path += names[i]->name;
  }
  here.joined_node = node;
  return path;
}

DirectoryOpening reopen_walked(const std::shared_ptr<const WalkRoot>& root,
                               const std::shared_ptr<const WalkNode>& node, std::string path) {
  std::string problem;
  Kept* here = kept_for(root, problem);
  if (here == nullptr) return {nullptr, std::move(problem)};
  if (!node || node->depth == 0) return {here->levels.front().directory, {}};
  if (std::optional<std::string> failed = open_down_to(*here, node->parent)) {
    return {nullptr, std::move(*failed)};
  }
  return open_inside(*here->levels.back().directory, node->name, std::move(path));
}

DirectoryListing list_walked(const std::shared_ptr<const WalkRoot>& root,
                             const std::shared_ptr<const WalkNode>& node) {
  DirectoryListing listing;
  std::string problem;
  Kept* here = kept_for(root, problem);
  if (here == nullptr) {
    listing.problem = std::move(problem);
    return listing;
  }
  if (std::optional<std::string> failed = open_down_to(*here, node)) {
    listing.problem = std::move(failed);
    return listing;
  }
  const OpenDirectory& directory = *here->levels.back().directory;
  SystemError error;
  if (!directory.calls().list_opened(directory.handle(), listing.entries, error)) {
    listing.problem = directory.calls().error_text(error.code);
  }
  return listing;
}

std::shared_ptr<const OpenDirectory> kept_walked(const std::shared_ptr<const WalkRoot>& root,
                                                 const std::shared_ptr<const WalkNode>& node) {
  const Kept& here = this_thread_kept();
  if (here.root != root || here.levels.empty()) return nullptr;
  const Level& last = here.levels.back();
  const bool is_root = !node || node->depth == 0;
  if (is_root ? last.node != nullptr : last.node != node) return nullptr;
  return last.directory;
}

void forget_walked() {
  Kept& kept = this_thread_kept();
  kept.root.reset();
  kept.levels.clear();
  kept.joined_node.reset();
  kept.joined_path.clear();
  kept.joined_separator.clear();
}

std::size_t walked_open_count() { return this_thread_kept().levels.size(); }

}  // namespace startoffset
