// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/owned_directory.h"

#include <string_view>
#include <utility>

namespace startoffset {

OwnedDirectory open_owned_directory(const std::string& path, const FileCalls& calls) {
  OwnedDirectory owned;
  // The path without the separators that end it ("out/" is "out"; "/"
  // stays itself); its last part is opened inside the rest, which is the
  // user's path and means what it says.
  std::string text = path;
  while (text.size() > 1 &&
         std::string_view(calls.separators).find(text.back()) != std::string_view::npos) {
    text.pop_back();
  }
  const std::size_t end = text.find_last_of(calls.separators);
  std::string parent_path = end == std::string::npos ? std::string(".") : text.substr(0, end + 1);
  std::string name = end == std::string::npos ? text : text.substr(end + 1);
  if (name.empty()) {
    // A root: nothing is above it to hold a link.
    parent_path = text;
    name = ".";
  }
  const DirectoryOpening parent = open_directory(parent_path, calls);
  if (!parent.directory) {
    owned.problem = parent.problem;
    return owned;
  }
  DirectoryListing listing = list_below(parent.directory, name);
  if (listing.problem) {
    owned.problem = std::move(*listing.problem);
    return owned;
  }
  FileFacts facts;
  SystemError error;
  if (!calls.directory_status(listing.directory->handle(), facts, error)) {
    owned.problem = calls.error_text(error.code);
    return owned;
  }
  if (!facts.trusted_owner) {
    owned.problem = other_owner_text;
  } else if ((facts.mode & 0002U) != 0) {
    owned.problem = writable_by_others_text;
  } else {
    owned.directory = std::move(listing.directory);
    owned.entries = std::move(listing.entries);
  }
  return owned;
}

}  // namespace startoffset
