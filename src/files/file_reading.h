// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Reading the files of an open directory: a parameter file is opened
// without blocking and read only when it is a regular file (or a
// directory, whose read fails as it always did); a FIFO, socket or device
// reads as unreadable with "not a regular file". A link on the way is
// followed by the rules of files/name_lookup.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/name_lookup.h"
#include "platform/file_calls.h"

namespace startoffset {

inline constexpr const char* not_regular_text = "not a regular file";

class FileReading {
 public:
  explicit FileReading(NameLookup& names) : names_(names), calls_(names.calls()) {}

  // A file opened for reading, with what it is.
  struct Reading {
    SystemHandle handle = no_handle;
    FileFacts facts;
    std::string found;  // the name as it stands in the directory
    bool through_link = false;
  };
  // Opens the file at the place for reading, through a link of the user's
  // own or root's; nothing (and the failure kept) when that fails.
  // `missing_here` tells that nothing stands at the name itself (nor at a
  // case variant).
  std::optional<Reading> open_reading(const NameLookup::Place& place, bool& missing_here);
  // FileSystem::open_for_reading.
  std::optional<FileHandle> open_for_reading(const char* name);
  // FileSystem::read: an interrupted read is made again.
  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) const;
  // Whether the open file, `bytes.size()` long by its size, reads as
  // exactly those bytes.
  bool reads_as(SystemHandle file, std::string_view bytes) const;

 private:
  NameLookup& names_;
  const FileCalls& calls_;
};

}  // namespace startoffset
