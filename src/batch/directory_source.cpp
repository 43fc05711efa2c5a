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

DirectoryOpening reopen_walked(const WorkItem& item) {
  Reopened& cache = reopened;
  if (cache.root != item.root) {
    cache = Reopened{};
    DirectoryOpening opening = reopen_root(*item.root);
    if (!opening.directory) return opening;
    cache.root = item.root;
    cache.levels.push_back(std::move(opening.directory));
  }
  std::vector<std::string> names = names_below(item.below);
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
                                 DirectoryAccess access)
    : arguments_(std::move(arguments)), recursive_(recursive), access_(std::move(access)) {}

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

std::optional<WorkItem> DirectorySource::next_in_tree() {
  for (;;) {
    if (!in_root_) {
      if (next_argument_ == arguments_.size()) return std::nullopt;
      ++next_argument_;
      pending_.push(Pending{{}, arguments_[next_argument_ - 1], nullptr, {}, nullptr});  // the root
      in_root_ = true;
    }
    if (pending_.empty()) {
      in_root_ = false;
      continue;
    }
    Pending current = pending_.top();
    pending_.pop();
    DirectoryListing listing = current.parent ? access_.list_below(current.parent, current.name)
                                              : access_.list(current.path);
    if (!listing.problem && !current.parent) current.root = walk_root(current.path, listing);
    if (listing.problem) {
      ++given_;
      return WorkItem{std::move(current.path), std::move(listing.problem), nullptr, nullptr, {}};
    }
    bool holds_parameters = false;
    for (DirectoryEntry& entry : listing.entries) {
      if (entry.is_directory) {
        std::string below = current.below.empty() ? entry.name : current.below + '/' + entry.name;
        std::string path = join_path(current.path, entry.name);
        pending_.push(Pending{std::move(below), std::move(path), listing.directory,
                              std::move(entry.name), current.root});
      } else if (is_parameter_file_name(entry.name)) {
        holds_parameters = true;
      }
    }
    if (holds_parameters) {
      ++given_;
      return WorkItem{std::move(current.path), std::nullopt, std::move(listing.directory),
                      std::move(current.root), std::move(current.below)};
    }
  }
}

}  // namespace startoffset
