// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/unchanged_check.h"

#include <utility>

#include "files/last_failure.h"

namespace startoffset {

UnchangedCheck::UnchangedCheck(NameLookup& names, FileReading& reading, Durability durability,
                               std::vector<HeldReplacement>* held)
    : names_(names),
      reading_(reading),
      calls_(names.calls()),
      durability_(durability),
      held_(held) {}

UnchangedCheck::~UnchangedCheck() { forget_seen(); }

bool UnchangedCheck::holds_exactly(const char* name, std::string_view bytes) {
  forget_seen();
  const std::optional<NameLookup::Place> place = names_.locate(name);
  if (!place) return false;
  // What is seen of a plain name stands for it until the write; where the
  // system ignores case, the name's spelling is looked up again.
  const bool keep = place->directory == names_.directory() && !calls_.names_ignore_case;
  bool missing_here = false;
  std::optional<FileReading::Reading> file = reading_.open_reading(*place, missing_here);
  if (!file) {
    if (missing_here && keep) remember_seen(SeenName{name, std::nullopt, FileFacts{}, no_handle});
    return false;
  }
  const bool regular = file->facts.kind == FileKind::regular;
  const bool same =
      regular && file->facts.size == bytes.size() && reading_.reads_as(file->handle, bytes);
  if (same && durability_ != Durability::none) return keep_durably(*place, *file);
  // Only a regular file is kept open: a FIFO held open for reading would
  // be a reader of the write that follows.
  if (same || !keep || !regular || file->through_link) {
    SystemError ignored;
    calls_.close(file->handle, ignored);
    return same;
  }
  remember_seen(SeenName{name, std::move(file->found), file->facts, file->handle});
  return false;
}

// A file found to hold its bytes, made durable as it stands (holds_exactly).
bool UnchangedCheck::keep_durably(const NameLookup::Place& place,
                                  const FileReading::Reading& file) {
  SystemError error;
  const bool by_itself = durability_ == Durability::each_file || file.through_link ||
                         syncs_each_new_file(durability_, calls_);
  if (!by_itself) {
    HeldReplacement held{place.directory, {}, file.found, true, false};
    held.handle = file.handle;
    held.unchanged = true;
    held_->push_back(std::move(held));
    return true;
  }
  bool synced = calls_.sync(file.handle, error);
  SystemError ignored;
  calls_.close(file.handle, ignored);
  if (synced && durability_ == Durability::each_file && calls_.sync_directory != nullptr) {
    synced = calls_.sync_directory(place.directory->handle(), error);
  }
  if (!synced) {
    keep_failure(calls_, error);
    return false;
  }
  if (durability_ == Durability::held) {
    HeldReplacement held{place.directory, {}, file.found, true, true};
    held.unchanged = true;
    held_->push_back(std::move(held));
  }
  return true;
}

void UnchangedCheck::remember_seen(SeenName seen) {
  const std::lock_guard<std::mutex> lock(mutex_);
  seen_ = std::move(seen);
}

std::optional<SeenName> UnchangedCheck::take_seen(const char* name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!seen_ || seen_->name != name) return std::nullopt;
  std::optional<SeenName> seen = std::move(seen_);
  seen_.reset();
  return seen;
}

void UnchangedCheck::forget_seen() {
  std::optional<SeenName> seen;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    seen.swap(seen_);
  }
  if (seen && seen->handle != no_handle) {
    SystemError ignored;
    calls_.close(seen->handle, ignored);
  }
}

}  // namespace startoffset
