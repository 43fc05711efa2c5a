// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/held_files.h"

#include "files/directory_files.h"

namespace startoffset {
namespace {

// With `whole`, the directory's file system is synced, else the directory alone; where the
// platform has no sync_directory, that counts as done.
std::optional<std::string> sync_failure(const OpenDirectory& directory, bool whole) {
  const FileCalls& calls = directory.calls();
  SystemError error;
  const bool synced =
      whole ? calls.sync_file_system(directory.handle(), error)
            : calls.sync_directory == nullptr || calls.sync_directory(directory.handle(), error);
  if (synced) return std::nullopt;
  return calls.error_text(error.code);
}

}  // namespace

std::optional<std::size_t> HeldFileSystems::add(const HeldReplacement& held) {
  if (held.synced) return std::nullopt;
  const OpenDirectory& directory = *held.directory;
  const FileCalls& calls = directory.calls();
  FileFacts facts;
  SystemError error;
  const bool known = calls.directory_status(directory.handle(), facts, error);
  // Devices 5, 7, 5 added in turn get the indexes 0, 1, 0. When the status call failed there is no
  // device to compare, so the directory gets an entry of its own, with `whole` false.
  for (std::size_t i = 0; known && i < file_systems_.size(); ++i) {
    if (file_systems_[i].device == facts.device) return i;
  }
  // Asked once a file system: its type does not change under an open
  // directory.
  const bool whole = known && (calls.syncs_whole_file_system == nullptr ||
                               calls.syncs_whole_file_system(directory.handle()));
  // Sharing the directory keeps it alive until sync(), even when the held file's record is gone by
  // then.
  file_systems_.push_back(FileSystemSynced{facts.device, held.directory, whole, std::nullopt});
  return file_systems_.size() - 1;
}

void HeldFileSystems::sync() {
  for (FileSystemSynced& file_system : file_systems_) {
    // An entry that is not whole is skipped and its failure stays empty: that alone does not mean
    // it was synced.
    if (file_system.whole) file_system.failure = sync_failure(*file_system.directory, true);
  }
}

std::optional<std::string> sync_held(const HeldReplacement& held) {
  const FileCalls& calls = held.directory->calls();
  SystemError error;
  if (calls.sync(held.handle, error)) return std::nullopt;
  return calls.error_text(error.code);
}

std::optional<std::string> place_held(const HeldReplacement& held, bool synced_now) {
  DirectoryFiles files(held.directory, Durability::none);
  if (!files.place_held(held)) return files.last_error();
  // The rename changes the directory, so a file synced by itself needs this second sync for its
  // new name to last.
  if (held.synced || synced_now) return sync_failure(*held.directory, false);
  return std::nullopt;
}

void discard_held(const HeldReplacement& held) {
  DirectoryFiles(held.directory, Durability::none).discard_held(held);
}

}  // namespace startoffset
