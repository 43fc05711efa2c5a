// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Plain files, without any translation or buffering of its own: the
// channel table (channels/channels.h) does both.
//
// The channel table reaches files only through a FileSystem, so that tests
// can put a fake in its place and make opens, writes and closes fail. The
// system's files are reached through the file layer (files/directory_files.h),
// which holds the rules about names, links and replacements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace startoffset {

// The system's handle of an open file (a descriptor or a HANDLE).
using FileHandle = std::intptr_t;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; nothing when the system refuses.
  virtual std::optional<FileHandle> open_for_reading(const char* name) = 0;
  // Creates the file, or empties it when it exists, for writing. What is
  // written takes the file's place when the handle is closed.
  virtual std::optional<FileHandle> create_for_writing(const char* name) = 0;
  // Reads up to count bytes: the number read, 0 at the end of the file,
  // -1 when the read failed.
  virtual std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) = 0;
  // Writes the bytes and returns how many the system took; fewer than count
  // means the write failed part way. After a failed write, closing the
  // handle keeps nothing of what was written (and returns false).
  virtual std::size_t write(FileHandle file, const char* bytes, std::size_t count) = 0;
  // Releases the handle; false when the system reports a failure. For a
  // handle of create_for_writing: true when the file now holds exactly
  // what was written to it.
  virtual bool close(FileHandle file) = 0;
  // Releases the handle without keeping what was written to it: a file
  // being replaced keeps its old content (one written in place stays as
  // far as it got). For a handle being read, the same as close.
  virtual void abandon(FileHandle file) { close(file); }
  // The system's text for the last failure of one of the calls above on
  // this thread, e.g. "No space left on device".
  virtual std::string last_error() = 0;
  // Whether the last failed open on this thread found nothing at the name
  // (a dangling link and a missing directory on the way count as nothing).
  virtual bool last_failure_was_missing() { return false; }
  // Whether a handle of create_for_writing writes the file where it
  // stands (a FIFO, a device), not into a new file that replaces it whole.
  virtual bool written_in_place(FileHandle /*file*/) { return false; }
  // Removes the new files that earlier runs writing `name` left behind
  // when they stopped before putting them in place (a power loss, a kill):
  // how many were removed. Their age is judged against the file this run
  // made for `name` (the file system's own clock), so it is called once
  // that file is made; where none was made, nothing is removed.
  virtual std::size_t remove_leftovers(const char* /*name*/) { return 0; }
  // Removes the name itself (a link, never what it points to): true when
  // nothing stands there afterwards, nothing there before among it.
  virtual bool remove(const char* /*name*/) { return false; }
};

// Writes a whole file of the pieces, one after the other, through
// create_for_writing: true when the file holds exactly them, else the
// file is abandoned (its old content kept) and `files.last_error()` says
// why.
inline bool write_whole_file(FileSystem& files, const char* name,
                             const std::vector<std::string_view>& pieces) {
  const std::optional<FileHandle> file = files.create_for_writing(name);
  if (!file) return false;
  const bool written = std::ranges::all_of(pieces, [&](std::string_view piece) {
    return piece.empty() || files.write(*file, piece.data(), piece.size()) == piece.size();
  });
  if (!written) {
    files.abandon(*file);
    return false;
  }
  return files.close(*file);
}

}  // namespace startoffset
