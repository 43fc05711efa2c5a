// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/open_directory.h"

#include <utility>

namespace startoffset {

// Opens directories through the table of system calls and wraps each handle in a shared
// OpenDirectory, which closes it at destruction only when it owns it. The open functions give
// either a directory or the system's error text. The list functions pass that result straight to
// list_opened, which reads the entries and hands the open directory on with them. The table is
// held by reference, so it must outlive every directory made from it.
OpenDirectory::OpenDirectory(const FileCalls& calls, DirectoryHandle handle, std::string path,
                             bool owned, bool current)
    : calls_(calls),
      handle_(handle),
      path_(std::move(path)),
      owned_(owned),
      // The system's own name for the current directory is no handle of
      // the program's.
      current_(current || !owned) {}

// Shares the handle without owning it: `same_` keeps the original alive, and only the original
// closes it. `same` must not be null. `same_` is declared last and so initialized last; moved any
// earlier, `same` would be empty when the other members read it.
OpenDirectory::OpenDirectory(std::shared_ptr<const OpenDirectory> same, std::string path)
    : calls_(same->calls()),
      handle_(same->handle()),
      path_(std::move(path)),
      owned_(false),
      current_(same->is_current()),
      same_(std::move(same)) {}

OpenDirectory::~OpenDirectory() {
  if (owned_) calls_.close_directory(handle_);
}

DirectoryOpening open_directory(const std::string& path, const FileCalls& calls) {
  if (path.empty() || path == ".") {
    // Not owned, so the destructor leaves the system's handle alone, and the constructor marks it
    // as current. The path stays as given, "" or ".".
    return {std::make_shared<OpenDirectory>(calls, calls.current_directory, path, false), {}};
  }
  SystemError error;
  const DirectoryHandle handle = calls.open_directory(calls.current_directory, path.c_str(),
                                                      /*follow=*/true, error);
  if (handle == no_handle) return {nullptr, calls.error_text(error.code)};
  return {std::make_shared<OpenDirectory>(calls, handle, path, true), {}};
}

// Only where a directory is synced through a handle: elsewhere the
// system's name for the current directory serves every call as well.
DirectoryOpening open_current_directory(const FileCalls& calls) {
  if (calls.sync_directory == nullptr) return open_directory("", calls);
  SystemError error;
  const DirectoryHandle handle =
      calls.open_directory(calls.current_directory, ".", /*follow=*/true, error);
  // The error is dropped: the empty path takes the branch that opens nothing, so a directory still
  // comes back.
  if (handle == no_handle) return open_directory("", calls);
  return {std::make_shared<OpenDirectory>(calls, handle, std::string(), true, true), {}};
}

DirectoryOpening open_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name) {
  const FileCalls& calls = parent->calls();
  const std::string path = join_path(parent->path(), name, calls);
  SystemError error;
  // Looked up by its bare name from the parent's handle; the joined path is only a label, so
  // renaming a directory above does not redirect the open.
  const DirectoryHandle handle =
      calls.open_directory(parent->handle(), name.c_str(), /*follow=*/false, error);
  if (handle == no_handle) return {nullptr, calls.error_text(error.code)};
  return {std::make_shared<OpenDirectory>(calls, handle, path, true), {}};
}

std::string join_path(const std::string& path, const std::string& name, const FileCalls& calls) {
  return calls.join_name(path, name);
}

namespace {

DirectoryListing list_opened(DirectoryOpening opening) {
  DirectoryListing listing;
  if (!opening.directory) {
    listing.problem = std::move(opening.problem);
    return listing;
  }
  // Opened just now and nobody else's yet: listed through its own handle.
  const OpenDirectory& directory = *opening.directory;
  SystemError error;
  if (!directory.calls().list_opened(directory.handle(), listing.entries, error)) {
    listing.problem = directory.calls().error_text(error.code);
  }
  // Handed on even when the listing failed, so callers must test `problem`, not `directory`, to
  // know whether the entries can be used.
  listing.directory = std::move(opening.directory);
  return listing;
}

}  // namespace

DirectoryListing list_directory(const std::string& path, const FileCalls& calls) {
  return list_opened(open_directory(path, calls));
}

DirectoryListing list_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name) {
  return list_opened(open_below(parent, name));
}

}  // namespace startoffset
