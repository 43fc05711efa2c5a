// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/tree_walk.h"

#include <utility>

#include "files/directory_files.h"
#include "run/run.h"

namespace startoffset {

bool is_parameter_file_name(std::string_view name) {
  return equal_ignoring_ascii_case(name, fft_file_name) ||
         equal_ignoring_ascii_case(name, sr_file_name);
}

void open_given(WorkItem& item, const DirectoryAccess& access) {
  DirectoryOpening opening = open_given_directory(item.directory, access);
  if (opening.directory) {
    item.opened = std::move(opening.directory);
  } else if (!opening.problem.empty()) {
    item.problem = std::move(opening.problem);
  }
}

void open_found(WorkItem& item) {
  if (!item.root) return;
  item.directory = walked_path(*item.root, item.node);
  if (item.problem) return;
  // Kept open by the walk on this thread: named by its path for the run.
  if (item.opened) {
    item.opened = std::make_shared<const OpenDirectory>(std::move(item.opened), item.directory);
    return;
  }
  DirectoryOpening opening = reopen_walked(item.root, item.node, item.directory);
  if (opening.directory) {
    item.opened = std::move(opening.directory);
  } else {
    item.problem = std::move(opening.problem);
  }
}

TreeWalk::TreeWalk(std::string root, const DirectoryAccess& access, WalkAhead ahead)
    : root_path_(std::move(root)), access_(access) {
  if (ahead.threads > 0) {
    ahead_limit_ = 16 * ahead.threads;
    ahead_ = std::make_unique<ListingAhead>(ahead.threads, std::move(ahead.start_thread));
  }
  add_pending(Pending{walk_node(nullptr, {}), nullptr});
}

TreeWalk::~TreeWalk() {
  ahead_.reset();
  forget_walked();
}

void TreeWalk::add_pending(Pending pending) {
  const auto added = pending_.insert(std::move(pending)).first;
  if (unasked_ == pending_.end() || walks_before(*added->node, *unasked_->node)) unasked_ = added;
}

// Asks for the listings of the first pending directories that have none
// asked for yet, within the limit.
void TreeWalk::list_ahead() {
  // A directory alone (a chain, one inside the other) is listed by the
  // walk itself: a thread could not list it sooner, and the hand-over
  // costs more than the listing.
  if (!ahead_ || pending_.size() < 2) return;
  for (; unasked_ != pending_.end() && listed_ahead_ < ahead_limit_; ++unasked_) {
    const auto at = unasked_;
    // The root is listed by the walk itself: it remembers the root.
    if (at->ahead || at->node->depth == 0) continue;
    at->ahead = ahead_->ask([root = root_, node = at->node] { return list_walked(root, node); });
    ++listed_ahead_;
  }
}

// The listing of the next pending directory: made ahead, or made now.
DirectoryListing TreeWalk::take_listing(Pending& current) {
  if (current.ahead) {
    --listed_ahead_;
    return ListingAhead::take(*current.ahead);
  }
  if (current.node->depth == 0) return list_root(root_path_, access_, root_);
  return list_walked(root_, current.node);
}

// Adds the directories among the entries to those pending; whether the
// entries hold a parameter file. The entries stay whole for the run.
bool TreeWalk::add_entries(const Pending& current, const DirectoryListing& listing) {
  bool holds_parameters = false;
  for (const DirectoryEntry& entry : listing.entries) {
    if (entry.is_directory) {
      add_pending(Pending{walk_node(current.node, entry.name), nullptr});
    } else if (is_parameter_file_name(entry.name)) {
      holds_parameters = true;
    }
  }
  return holds_parameters;
}

std::optional<WorkItem> TreeWalk::next() {
  while (!pending_.empty()) {
    if (unasked_ == pending_.begin()) ++unasked_;
    Pending current = std::move(pending_.extract(pending_.begin()).value());
    DirectoryListing listing = take_listing(current);
    // The item carries the node (its shard key); the path of a directory
    // below the root is joined from it when its row is made.
    std::shared_ptr<const WalkNode> node = current.node;
    std::string path = node->depth == 0 ? root_path_ : std::string();
    if (listing.problem) {
      return WorkItem{std::move(path), std::move(listing.problem), nullptr, root_, std::move(node),
                      nullptr};
    }
    const bool holds_parameters = add_entries(current, listing);
    list_ahead();
    if (holds_parameters) {
      // Without threads listing ahead, the walk's thread runs its
      // directories too: the one just listed is handed on open.
      std::shared_ptr<const OpenDirectory> opened = ahead_ ? nullptr : kept_walked(root_, node);
      return WorkItem{
          std::move(path),
          std::nullopt,
          std::move(opened),
          root_,
          std::move(node),
          std::make_shared<const std::vector<DirectoryEntry>>(std::move(listing.entries))};
    }
  }
  return std::nullopt;
}

}  // namespace startoffset
