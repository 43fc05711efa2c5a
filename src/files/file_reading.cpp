// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/file_reading.h"

#include "files/last_failure.h"

namespace startoffset {

// Opens the file at the place for reading, through a link of the user's
// own or root's; nothing (and the failure) when that fails. `missing_here`
// tells that nothing stands at the name itself (nor at a case variant).
std::optional<FileReading::Reading> FileReading::open_reading(const NameLookup::Place& place,
                                                              bool& missing_here) {
  missing_here = false;
  const DirectoryHandle directory = place.directory->handle();
  SystemError error;
  Reading file;
  file.found = place.name;
  file.handle = names_.open_file(directory, file.found.c_str(), OpenFor::reading, false, error);
  if (file.handle == no_handle && error.fault == Fault::missing && !calls_.names_ignore_case) {
    FileFacts facts;
    const std::optional<std::string> other = names_.find_name(place, facts, error);
    if (!other) {
      missing_here = error.fault == Fault::missing;
      keep_failure(calls_, error);
      return std::nullopt;
    }
    file.found = *other;
    file.handle = names_.open_file(directory, file.found.c_str(), OpenFor::reading, false, error);
  }
  if (file.handle == no_handle && error.fault == Fault::link) {
    NameLookup::Followed followed = names_.open_following(directory, file.found, OpenFor::reading);
    if (followed.refusal != nullptr) {
      keep_failure(followed.refusal);
      return std::nullopt;
    }
    file.through_link = followed.through_link;
    file.handle = followed.handle;
    error = followed.error;
  }
  if (file.handle == no_handle) {
    keep_failure(calls_, error);
    return std::nullopt;
  }
  if (!calls_.handle_status(file.handle, file.facts, error)) {
    SystemError ignored;
    calls_.close(file.handle, ignored);
    keep_failure(calls_, error);
    return std::nullopt;
  }
  return file;
}

std::optional<FileHandle> FileReading::open_for_reading(const char* name) {
  const std::optional<NameLookup::Place> place = names_.locate(name);
  if (!place) return std::nullopt;
  bool missing_here = false;
  const std::optional<Reading> file = open_reading(*place, missing_here);
  if (!file) return std::nullopt;
  // A directory is let through: its read fails and says so, as it always did.
  if (file->facts.kind != FileKind::regular && file->facts.kind != FileKind::directory) {
    SystemError ignored;
    calls_.close(file->handle, ignored);
    return keep_failure(not_regular_text);
  }
  return file->handle;
}

std::ptrdiff_t FileReading::read(FileHandle file, char* buffer, std::size_t count) const {
  for (;;) {
    SystemError error;
    const std::ptrdiff_t got = calls_.read(file, buffer, count, error);
    if (got >= 0) return got;
    if (error.fault == Fault::interrupted) continue;
    keep_failure(calls_, error);
    return -1;
  }
}

// Whether the open file, `bytes.size()` long by its size, reads as exactly
// those bytes. It is read until that many have come, one byte more asked
// for: a file that grew meanwhile shows it and differs.
bool FileReading::reads_as(SystemHandle file, std::string_view bytes) const {
  std::string held(bytes.size() + 1, '\0');
  std::size_t total = 0;
  while (total < bytes.size()) {
    const std::ptrdiff_t got = read(file, held.data() + total, held.size() - total);
    if (got <= 0) return false;
    total += static_cast<std::size_t>(got);
  }
  return total == bytes.size() && held.compare(0, total, bytes) == 0;
}

}  // namespace startoffset
