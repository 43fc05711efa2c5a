// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Directories opened once and kept open while anything inside them is
// done: every file of a run, and every directory of a walk, is reached
// relative to one of these, never by its path again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_calls.h"

namespace startoffset {

// An open directory and the path it was reached by (for rows and
// messages); closed when the last owner lets it go.
class OpenDirectory {
 public:
  // `current`: the current directory, for messages, whether or not the
  // handle is one of the program's own.
  OpenDirectory(const FileCalls& calls, DirectoryHandle handle, std::string path, bool owned,
                bool current = false);
  // The same directory under the path it was reached by, kept open for as
  // long as either is held.
  OpenDirectory(std::shared_ptr<const OpenDirectory> same, std::string path);
  ~OpenDirectory();
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  const FileCalls& calls() const noexcept { return calls_; }
  DirectoryHandle handle() const noexcept { return handle_; }
  const std::string& path() const noexcept { return path_; }
  bool is_current() const noexcept { return current_; }

 private:
  const FileCalls& calls_;
  DirectoryHandle handle_;
  std::string path_;
  bool owned_;
  bool current_;
  std::shared_ptr<const OpenDirectory> same_;
};

// A directory, or the system's reason why it cannot be opened.
struct DirectoryOpening {
  std::shared_ptr<const OpenDirectory> directory;
  std::string problem;
};

// The directory at `path` ("" or "." for the current one), following a
// link as the system does: a path given by the user means what it says.
DirectoryOpening open_directory(const std::string& path,
                                const FileCalls& calls = system_file_calls());
// The current directory through a handle of its own, so that it is opened
// once for a run that lists and syncs it; the system's own name for it
// where it cannot be opened (one that may be searched but not read) or
// where the system syncs no directory.
DirectoryOpening open_current_directory(const FileCalls& calls = system_file_calls());
// The directory `name` inside `parent`, never through a symbolic link; its
// path is the parent's joined with the name.
DirectoryOpening open_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name);

// `name` inside the directory at `path`, as the system reads it (the same
// rule for the walk and the run: on Windows "C:" and "C:sub" stay relative
// to the drive's current directory, "\\server\share" and "\\?\" paths keep
// their meaning).
std::string join_path(const std::string& path, const std::string& name,
                      const FileCalls& calls = system_file_calls());

// The entries of a directory without "." and "..", in the system's order;
// the system's reason when it cannot be read.
struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  std::optional<std::string> problem;
  // The directory listed, for what is done in it next.
  std::shared_ptr<const OpenDirectory> directory;
};
DirectoryListing list_directory(const std::string& path, const FileCalls& calls);
DirectoryListing list_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name);

}  // namespace startoffset
