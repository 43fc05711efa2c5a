// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// New files left behind by a run that stopped before renaming them (a
// power loss, a kill): those of the program's user with one link, not
// locked, and older by age_seconds both by this machine's clock and by
// the file system's own (against the modification time of the new file
// this run made for the same name, so that a machine whose clock is
// ahead takes no live file for an old one). A run holds the lock of each
// new file from its create until just before it is renamed or removed (a
// held one through the wait for its block's sync), so that one still
// being written or held back is never taken for a leftover where the file
// system carries locks, whatever the clocks of the machines that share
// the directory say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/name_lookup.h"
#include "files/temporary_name.h"

namespace startoffset {

class Leftovers {
 public:
  explicit Leftovers(NameLookup& names) : names_(names), calls_(names.calls()) {}

  // Removes the leftovers of `name`, judged against `made`, the new file
  // this run made for it: how many were removed.
  std::size_t remove(const char* name, const NewFileMade& made);

  // How old a new file of the user's own must be to count as left behind
  // by an interrupted run, not as one of a run still going on: by this
  // machine's clock, and older by as much than the new file this run made
  // for the same name, by the file system's.
  static constexpr std::int64_t age_seconds = 300;

 private:
  std::optional<std::int64_t> written_time(DirectoryHandle directory,
                                           const NewFileMade& made) const;

  NameLookup& names_;
  const FileCalls& calls_;
};

}  // namespace startoffset
