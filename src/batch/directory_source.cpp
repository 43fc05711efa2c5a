// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/directory_source.h"

#include <algorithm>
#include <utility>

namespace startoffset {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The root as the walk found it; nothing where the listing gave no
// directory (a fake's). A root that cannot say which directory it is
// cannot be read.
std::shared_ptr<const WalkRoot> walk_root(const std::string& path, DirectoryListing& listing) {
  if (!listing.directory) return nullptr;
  const FileCalls& calls = listing.directory->calls();
  FileFacts facts;
  SystemError error;
  if (!calls.directory_status(listing.directory->handle(), facts, error)) {
    listing.problem = calls.error_text(error.code);
    return nullptr;
  }
  return std::make_shared<const WalkRoot>(WalkRoot{path, &calls, facts.device, facts.inode});
}

// The directories a thread opened last: levels[0] the root, levels[i] the
// directory of names[i - 1] in levels[i - 1].
struct Reopened {
  std::shared_ptr<const WalkRoot> root;
  std::vector<std::string> names;
  std::vector<std::shared_ptr<const OpenDirectory>> levels;
};
thread_local Reopened reopened;

std::vector<std::string> names_below(const std::string& below) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start < below.size();) {
    const std::size_t end = std::min(below.find('/', start), below.size());
    names.push_back(below.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

DirectoryOpening reopen_root(const WalkRoot& root) {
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

}  // namespace

void forget_reopened() { reopened = Reopened{}; }

DirectoryOpening reopen_walked(const std::shared_ptr<const WalkRoot>& root,
                               const std::string& below) {
  Reopened& cache = reopened;
  // The cache holds its root: a root it names is never a new one at the
  // same address.
  if (cache.root != root) {
    cache = Reopened{};
    DirectoryOpening opening = reopen_root(*root);
    if (!opening.directory) return opening;
    cache.root = root;
    cache.levels.push_back(std::move(opening.directory));
  }
  std::vector<std::string> names = names_below(below);
  std::size_t kept = 0;
  while (kept < names.size() && kept < cache.names.size() && names[kept] == cache.names[kept]) {
    ++kept;
  }
  cache.names.resize(kept);
  cache.levels.resize(kept + 1);
  for (std::size_t i = kept; i < names.size(); ++i) {
    DirectoryOpening opening = open_below(cache.levels.back(), names[i]);
    if (!opening.directory) return opening;
    cache.names.push_back(std::move(names[i]));
    cache.levels.push_back(std::move(opening.directory));
  }
  return {cache.levels.back(), {}};
}

bool is_parameter_file_name(std::string_view name) {
  return equal_ignoring_ascii_case(name, "fft.txt") || equal_ignoring_ascii_case(name, "sr.txt");
}

DirectorySource::DirectorySource(std::vector<std::string> arguments, bool recursive,
                                 DirectoryAccess access, WalkAhead ahead)
    : arguments_(std::move(arguments)), recursive_(recursive), access_(std::move(access)) {
  if (recursive_ && ahead.threads > 0) {
    ahead_limit_ = 16 * ahead.threads;
    own_tables_ = ahead.own_file_tables;
    ahead_ = std::make_unique<ListingAhead>(ahead.threads, std::move(ahead.start_thread));
  }
}

// The walk's thread lets go of what it opened again itself (a listing no
// thread had started when the walk came to it).
DirectorySource::~DirectorySource() {
  ahead_.reset();
  if (own_tables_) forget_reopened();
}

namespace {

// A directory below a root listed on a thread of its own: opened there
// again, its entries handed on without the handle.
DirectoryListing list_walked(const std::shared_ptr<const WalkRoot>& root,
                             const std::string& below) {
  DirectoryListing listing;
  DirectoryOpening opening = reopen_walked(root, below);
  if (!opening.directory) {
    listing.problem = std::move(opening.problem);
    return listing;
  }
  SystemError error;
  if (!root->calls->list_opened(opening.directory->handle(), listing.entries, error)) {
    listing.problem = root->calls->error_text(error.code);
  }
  return listing;
}

}  // namespace

void DirectorySource::add_pending(Pending pending) {
  const auto added = pending_.insert(std::move(pending)).first;
  if (unasked_ == pending_.end() || added->below < unasked_->below) unasked_ = added;
}

// Asks for the listings of the first pending directories that have none
// asked for yet, within the limit.
void DirectorySource::list_ahead() {
  if (!ahead_) return;
  for (; unasked_ != pending_.end() && listed_ahead_ < ahead_limit_; ++unasked_) {
    const auto at = unasked_;
    // A root is listed by the walk itself: it looks at the root's handle.
    if (at->ahead || at->below.empty()) continue;
    if (own_tables_ && at->root) {
      at->ahead = ahead_->ask([root = at->root, below = at->below] {
        return list_walked(root, below);
      });
    } else {
      at->ahead = ahead_->ask([access = &access_, parent = at->parent, name = at->name,
                               path = at->path] {
        return parent ? access->list_below(parent, name) : access->list(path);
      });
    }
    ++listed_ahead_;
  }
}

std::optional<std::size_t> DirectorySource::total() const {
  if (!recursive_) return arguments_.size();
  if (next_argument_ == arguments_.size() && !in_root_) return given_;
  return std::nullopt;
}

void open_given(WorkItem& item, const DirectoryAccess& access) {
  DirectoryOpening opening = access.open(item.directory);
  if (opening.directory) {
    item.opened = std::move(opening.directory);
  } else if (!opening.problem.empty()) {
    item.problem = std::move(opening.problem);
  }
}

std::optional<WorkItem> DirectorySource::next() {
  if (recursive_) return next_in_tree();
  if (next_argument_ == arguments_.size()) return std::nullopt;
  WorkItem item{std::move(arguments_[next_argument_++]), std::nullopt, nullptr, nullptr, {}};
  open_given(item, access_);
  ++given_;
  return item;
}

// The listing of the next pending directory: made ahead, or made now.
DirectoryListing DirectorySource::take_listing(Pending& current) {
  if (current.ahead) {
    --listed_ahead_;
    return ListingAhead::take(*current.ahead);
  }
  if (own_tables_ && current.root && !current.below.empty()) {
    return list_walked(current.root, current.below);
  }
  return current.parent ? access_.list_below(current.parent, current.name)
                        : access_.list(current.path);
}

// Adds the directories among the entries to those pending; whether the
// entries hold a parameter file.
bool DirectorySource::add_entries(const Pending& current, DirectoryListing& listing) {
  bool holds_parameters = false;
  for (DirectoryEntry& entry : listing.entries) {
    if (entry.is_directory) {
      std::string below = current.below.empty() ? entry.name : current.below + '/' + entry.name;
      std::string path = join_path(current.path, entry.name);
      add_pending(Pending{std::move(below), std::move(path), listing.directory,
                          std::move(entry.name), current.root, nullptr});
    } else if (is_parameter_file_name(entry.name)) {
      holds_parameters = true;
    }
  }
  return holds_parameters;
}

std::optional<WorkItem> DirectorySource::next_in_tree() {
  for (;;) {
    if (!in_root_) {
      if (next_argument_ == arguments_.size()) return std::nullopt;
      ++next_argument_;
      add_pending(Pending{{}, arguments_[next_argument_ - 1], nullptr, {}, nullptr, nullptr});
      in_root_ = true;
    }
    if (pending_.empty()) {
      in_root_ = false;
      continue;
    }
    if (unasked_ == pending_.begin()) ++unasked_;
    Pending current = std::move(pending_.extract(pending_.begin()).value());
    DirectoryListing listing = take_listing(current);
    if (!listing.problem && current.below.empty()) current.root = walk_root(current.path, listing);
    if (listing.problem) {
      ++given_;
      return WorkItem{std::move(current.path), std::move(listing.problem), nullptr, nullptr, {}};
    }
    const bool holds_parameters = add_entries(current, listing);
    list_ahead();
    if (holds_parameters) {
      ++given_;
      return WorkItem{std::move(current.path), std::nullopt, std::move(listing.directory),
                      std::move(current.root), std::move(current.below)};
    }
  }
}

}  // namespace startoffset
