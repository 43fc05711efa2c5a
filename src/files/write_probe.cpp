// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/write_probe.h"

#include "files/last_failure.h"
#include "files/replacement.h"

namespace startoffset {

// Foretells a write's failure by the write's own choices: write_problem looks the name up and lets
// write_way choose for an existing file, then either asks whether the directory takes new files or
// has probe_problem open the file and close it again. A failure comes back as the text of the last
// failure kept.
std::optional<std::string> WriteProbe::probe_problem(const OpenDirectory& directory,
                                                     const std::string& name, bool follow) {
  NameLookup::Followed opened = names_.open_as(directory.handle(), name, OpenFor::probing, follow);
  if (opened.handle != no_handle) {
    calls_.close(opened.handle, opened.error);
    return std::nullopt;
  }
  keep_open_failure(opened, directory);
  return last_failure_text();
}

std::optional<std::string> WriteProbe::write_problem(const char* name) {
  const std::optional<NameLookup::Place> place = names_.locate(name);
  if (!place) return last_failure_text();
  const OpenDirectory& where = *place->directory;
  FileFacts old;
  SystemError error;
  const std::optional<std::string> found = names_.find_name(*place, old, error);
  // A missing name is no failure yet, since the write would create it; any other fault ends the
  // probe.
  if (!found && error.fault != Fault::missing) {
    keep_failure(calls_, error, &where);
    return last_failure_text();
  }
  const bool exists = found.has_value();
  if (exists) {
    const WriteWay way = write_way(*found, old);
    // Writing in place makes no new file, so may_create is not asked.
    if (way.how == WriteWay::in_place) return probe_problem(where, way.name, way.follow);
  }
  if (calls_.may_create(where.handle(), error)) return std::nullopt;
  // The write in place that a directory closed to new files leads to.
  if (exists) return probe_problem(where, *found, false);
  // Only a missing name gets here, with may_create's error as the reason.
  keep_failure(calls_, error, &where);
  return last_failure_text();
}

}  // namespace startoffset
