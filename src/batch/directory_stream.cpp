// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/directory_stream.h"

#include <utility>

namespace startoffset {

// Merges the DIR arguments and the listed names into one sequence of directories and hands out one
// shard's part of it. A call to next() pulls from next_in_order(), which drains the current tree
// walk before it takes another name from next_name(). The shard filter sits after that merge, so
// every shard must go through the whole sequence to agree on positions.
DirectoryStream::DirectoryStream(std::vector<std::string> arguments, NameList* list, bool recursive,
                                 DirectoryAccess access, ShardChoice shard)
    : arguments_(std::move(arguments)),
      list_(list),
      recursive_(recursive),
      access_(std::move(access)),
      shard_(shard) {}

DirectoryStream::~DirectoryStream() {
  if (recursive_) forget_walked();
}

std::optional<std::size_t> DirectoryStream::total() const {
  if (ended_) return given_;
  if (recursive_ || list_ != nullptr) return std::nullopt;
  // Moving a string out leaves its element in the vector, so this size holds even after names were
  // taken.
  const std::uint64_t count = arguments_.size();
  // Returning here keeps the unsigned subtraction below from wrapping. With 10 arguments, index 2
  // and count 4, the result is 7 / 4 + 1 = 2, for positions 2 and 6.
  if (count <= shard_.index) return 0;
  return static_cast<std::size_t>((count - shard_.index - 1) / shard_.count + 1);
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
          WorkItem{std::move(name->name), std::nullopt, nullptr, nullptr, nullptr}, false,
          name->problem};
    }
    if (!recursive_) {
      return PendingDirectory{
          WorkItem{std::move(name->name), std::nullopt, nullptr, nullptr, nullptr}, true};
    }
    tree_.emplace(std::move(name->name), access_, ahead_);
  }
}

std::optional<PendingDirectory> DirectoryStream::next() {
  while (!ended_) {
    std::optional<PendingDirectory> directory = next_in_order();
    if (!directory) break;
    // Rows with a name problem take a position too.
    if (position_++ % shard_.count != shard_.index) continue;
    ++given_;
    return directory;
  }
  ended_ = true;
  return std::nullopt;
}

}  // namespace startoffset
