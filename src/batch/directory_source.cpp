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

std::string join_path(const std::string& root, const std::string& below) {
  if (below.empty()) return root;
  if (ends_in_separator(root)) return root + below;
  return root + '/' + below;
}

DirectorySource::DirectorySource(std::vector<std::string> arguments, bool recursive,
                                 DirectoryAccess access)
    : arguments_(std::move(arguments)), recursive_(recursive), access_(std::move(access)) {}

std::optional<std::size_t> DirectorySource::total() const {
  if (!recursive_) return arguments_.size();
  if (next_argument_ == arguments_.size() && !in_root_) return given_;
  return std::nullopt;
}

std::optional<WorkItem> DirectorySource::next() {
  if (recursive_) return next_in_tree();
  if (next_argument_ == arguments_.size()) return std::nullopt;
  WorkItem item{std::move(arguments_[next_argument_++]), std::nullopt};
  item.problem = access_.problem(item.directory);
  ++given_;
  return item;
}

std::optional<WorkItem> DirectorySource::next_in_tree() {
  for (;;) {
    if (!in_root_) {
      if (next_argument_ == arguments_.size()) return std::nullopt;
      ++next_argument_;
      pending_.emplace();  // the root itself
      in_root_ = true;
    }
    if (pending_.empty()) {
      in_root_ = false;
      continue;
    }
    const std::string below = pending_.top();
    pending_.pop();
    const std::string& root = arguments_[next_argument_ - 1];
    std::string path = join_path(root, below);
    DirectoryListing listing = access_.list(path);
    if (listing.problem) {
      ++given_;
      return WorkItem{std::move(path), std::move(listing.problem)};
    }
    bool holds_parameters = false;
    for (DirectoryEntry& entry : listing.entries) {
      if (entry.is_directory) {
        pending_.push(below.empty() ? std::move(entry.name) : below + '/' + entry.name);
      } else if (is_parameter_file_name(entry.name)) {
        holds_parameters = true;
      }
    }
    if (holds_parameters) {
      ++given_;
      return WorkItem{std::move(path), std::nullopt};
    }
  }
}

}  // namespace startoffset
