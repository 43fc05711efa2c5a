// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/directory_stream.h"

#include <utility>
#include <vector>

#include "batch/shard_key.h"
#include "files/directory_walk.h"

namespace startoffset {
namespace {

// The hash of a walked directory's key: its names below the root joined
// by '/', hashed as they are joined (no path is built for it).
std::uint64_t walked_key_hash(const WalkNode& node) {
  Fnv1a64 hash;
  if (node.depth == 0) {
    hash.add(root_shard_key);
    return hash.value();
  }
  std::vector<const WalkNode*> names;
  names.reserve(node.depth);
  for (const WalkNode* at = &node; at != nullptr && at->depth > 0; at = at->parent.get()) {
    names.push_back(at);
  }
  for (auto at = names.rbegin(); at != names.rend(); ++at) {
    if (at != names.rbegin()) hash.add("/");
    hash.add((*at)->name);
  }
  return hash.value();
}

// The hash of a directory's shard key: the walked path below its root, or
// the name as given (an argument or a line of the list).
std::uint64_t key_hash(const PendingDirectory& directory) {
  if (directory.item.node) return walked_key_hash(*directory.item.node);
  return fnv1a64(directory.item.directory);
}

}  // namespace

DirectoryStream::DirectoryStream(std::vector<std::string> arguments, NameList* list, bool recursive,
                                 DirectoryAccess access, ShardChoice shard)
    : arguments_(std::move(arguments)),
      list_(list),
      recursive_(recursive),
      access_(std::move(access)),
      shard_(shard) {
  if (recursive_ || list_ != nullptr) return;
  for (const std::string& argument : arguments_) {
    if (shard_of(argument, shard_.count) == shard_.index) ++arguments_in_shard_;
  }
}

DirectoryStream::~DirectoryStream() {
  if (recursive_) forget_walked();
}

std::optional<std::size_t> DirectoryStream::total() const {
  if (ended_) return given_;
  if (recursive_ || list_ != nullptr) return std::nullopt;
  return arguments_in_shard_;
}

std::optional<ListedName> DirectoryStream::next_name() {
  if (next_argument_ < arguments_.size())
    return ListedName{std::move(arguments_[next_argument_++])};
  if (list_ != nullptr) return list_->next();
  return std::nullopt;
}

std::optional<PendingDirectory> DirectoryStream::next_in_order() {
  for (;;) {
    if (tree_) {
      if (std::optional<WorkItem> item = tree_->next()) return PendingDirectory{std::move(*item)};
      tree_.reset();
    }
    std::optional<ListedName> name = next_name();
    if (!name) return std::nullopt;
    if (name->problem != nullptr) {
      return PendingDirectory{
          WorkItem{std::move(name->name), std::nullopt, nullptr, nullptr, nullptr, nullptr}, false,
          name->problem};
    }
    if (!recursive_) {
      return PendingDirectory{
          WorkItem{std::move(name->name), std::nullopt, nullptr, nullptr, nullptr, nullptr}, true};
    }
    tree_.emplace(std::move(name->name), access_, ahead_);
  }
}

std::optional<PendingDirectory> DirectoryStream::next() {
  while (!ended_) {
    std::optional<PendingDirectory> directory = next_in_order();
    if (!directory) break;
    if (shard_.count > 1 && shard_of_hash(key_hash(*directory), shard_.count) != shard_.index) {
      continue;
    }
    ++given_;
    return directory;
  }
  ended_ = true;
  return std::nullopt;
}

}  // namespace startoffset
