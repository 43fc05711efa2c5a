// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The files of one open directory, with the rules that make them safe
// where other users can write: every operation is relative to a directory
// opened once, nothing follows another user's link, nothing blocks on a
// special file, and a replacement can neither be steered nor widen
// access. DirectoryFiles is the file system that the run, the batch and
// the channel table use; each rule has a class of its own below it:
//
//   files/open_directory.h   directories opened once, and their listings
//   files/name_lookup.h      where a name is, its case, and the link rules
//   files/file_reading.h     opening and reading the parameter files
//   files/replacement.h      writing: new file, sync, rename, in place, held
//   files/unchanged_check.h  a file that already holds its bytes
//   files/write_probe.h      what a write would fail with (a dry run)
//   files/leftovers.h        the new files that a run cut short left behind
//   files/temporary_name.h   the new files' names, one rule for both
//   files/last_failure.h     the failure each thread last met
//
// Safe to use from many threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_reading.h"
#include "files/file_system.h"
#include "files/leftovers.h"
#include "files/name_lookup.h"
#include "files/open_directory.h"
#include "files/replacement.h"
#include "files/unchanged_check.h"
#include "files/write_probe.h"
#include "platform/file_calls.h"

namespace startoffset {

// The files of one open directory: names are plain names inside it, or
// names with a directory part found inside that directory.
class DirectoryFiles final : public FileSystem {
 public:
  // With Durability::held, `held` receives the new files held back; it
  // must outlive the files.
  explicit DirectoryFiles(std::shared_ptr<const OpenDirectory> directory,
                          Durability durability = Durability::each_file,
                          std::vector<HeldReplacement>* held = nullptr,
                          NameCase names = NameCase::any, InPlace in_place = InPlace::allowed);
  ~DirectoryFiles() override;
  DirectoryFiles(const DirectoryFiles&) = delete;
  DirectoryFiles& operator=(const DirectoryFiles&) = delete;

  std::optional<FileHandle> open_for_reading(const char* name) override;
  std::optional<FileHandle> create_for_writing(const char* name) override;
  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override;
  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override;
  bool close(FileHandle file) override;
  void abandon(FileHandle file) override;
  std::string last_error() override;
  bool last_failure_was_missing() override;
  bool written_in_place(FileHandle file) override;
  // Judged against the new file this run made for the name
  // (files/leftovers.h): nothing is removed where it made none.
  std::size_t remove_leftovers(const char* name) override;
  bool remove(const char* name) override;

  // How the files' directory is listed, for the leftovers and the names in
  // another case (NameLookup::Listing): through a descriptor of its own
  // each time, the default; or, with keep_listing, once for the run and its
  // entries kept for every lookup that follows.
  using Listing = NameLookup::Listing;
  void keep_listing(Listing listing);
  // The directory's entries as its caller already listed them (the walk's
  // listing of it): kept, as keep_listing keeps its own.
  void use_listing(std::shared_ptr<const std::vector<DirectoryEntry>> entries);

  // Puts a held new file in its target's place as close puts one that is
  // not held (the directory's sync is the caller's; a copy into the old
  // file in place, where the rename is refused, is synced before it is
  // closed); false, with last_error, when it cannot: the new file is then
  // removed.
  bool place_held(const HeldReplacement& held);
  // Removes a held new file: the old one stays.
  void discard_held(const HeldReplacement& held) const;

  static constexpr std::int64_t leftover_seconds = Leftovers::age_seconds;

  // Whether the file (opened as open_for_reading opens it) holds exactly
  // `bytes`, read as they stand; false when it cannot be read. A file that
  // does is made durable as it stands, as a new file would be (it may hold
  // bytes that never reached the disk: a run that did not sync wrote
  // them): synced with its directory (Durability::each_file; a file
  // reached through a link is synced by itself in any case), or held for
  // the caller's sync (Durability::held: an entry of `held`, marked
  // unchanged). A sync that fails makes it false, and the file is then
  // written anew. When it does not, what was seen at the name (the open
  // file among it) is kept for a create_for_writing of the same name that
  // follows, which then neither looks the name up nor opens the old file
  // again.
  bool holds_exactly(const char* name, std::string_view bytes);

  // What writing the file would fail with, as create_for_writing and
  // close would say it; nothing when the write can be expected to go
  // through. Writes nothing (a FIFO is opened for writing and closed
  // again, which its reader sees as an end).
  std::optional<std::string> write_problem(const char* name);

  static constexpr int temporary_name_attempts = Replacements::temporary_name_attempts;
  static constexpr int link_limit = NameLookup::link_limit;

 private:
  NameLookup names_;
  FileReading reading_;
  Replacements replacements_;
  UnchangedCheck unchanged_;
  WriteProbe probe_;
  Leftovers leftovers_;
};

// The files of the current directory, over the system's calls.
FileSystem& platform_file_system();
// The same, each name found only as it is spelled, and a regular file
// that cannot be replaced whole refused (InPlace::streams_only).
FileSystem& platform_exact_file_system();

}  // namespace startoffset
