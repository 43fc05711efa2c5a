// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/directory_source.h"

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

}  // namespace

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
  WorkItem item{std::move(arguments_[next_argument_++]), std::nullopt, nullptr};
  open_given(item, access_);
  ++given_;
  return item;
}

std::optional<WorkItem> DirectorySource::next_in_tree() {
  for (;;) {
    if (!in_root_) {
      if (next_argument_ == arguments_.size()) return std::nullopt;
      ++next_argument_;
      pending_.push(Pending{{}, arguments_[next_argument_ - 1], nullptr, {}});  // the root itself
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
    if (listing.problem) {
      ++given_;
      return WorkItem{std::move(current.path), std::move(listing.problem), nullptr};
    }
    bool holds_parameters = false;
    for (DirectoryEntry& entry : listing.entries) {
      if (entry.is_directory) {
        std::string below = current.below.empty() ? entry.name : current.below + '/' + entry.name;
        std::string path = join_path(current.path, entry.name);
        pending_.push(
            Pending{std::move(below), std::move(path), listing.directory, std::move(entry.name)});
      } else if (is_parameter_file_name(entry.name)) {
        holds_parameters = true;
      }
    }
    if (holds_parameters) {
      ++given_;
      return WorkItem{std::move(current.path), std::nullopt, std::move(listing.directory)};
    }
  }
}

}  // namespace startoffset
