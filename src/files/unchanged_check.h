// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Whether a file already holds the bytes a run would write, so that it is
// left alone (same file, same modification time) and only made durable
// as it stands; when it does not, what was seen at the name goes on to
// the write (files/replacement.h) that follows.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "files/file_reading.h"
#include "files/name_lookup.h"
#include "files/replacement.h"

namespace startoffset {

// Safe to use from many threads at once.
class UnchangedCheck {
 public:
  // With Durability::held, `held` receives the unchanged files; it must
  // outlive the files.
  UnchangedCheck(NameLookup& names, FileReading& reading, Durability durability,
                 std::vector<HeldReplacement>* held);
  ~UnchangedCheck();
  UnchangedCheck(const UnchangedCheck&) = delete;
  UnchangedCheck& operator=(const UnchangedCheck&) = delete;

  // Whether the file at `name` holds exactly `bytes`: then made durable
  // as it stands (synced, or held for the caller's sync); when not, what
  // was seen there is kept for take_seen.
  bool holds_exactly(const char* name, std::string_view bytes);
  // What the last holds_exactly saw at `name`, when it found it different
  // or missing: taken once, by the write of that name.
  std::optional<SeenName> take_seen(const char* name);

 private:
  bool keep_durably(const NameLookup::Place& place, const FileReading::Reading& file);
  void remember_seen(SeenName seen);
  void forget_seen();

  NameLookup& names_;
  FileReading& reading_;
  const FileCalls& calls_;
  Durability durability_;
  std::vector<HeldReplacement>* held_;
  std::mutex mutex_;
  std::optional<SeenName> seen_;
};

}  // namespace startoffset
