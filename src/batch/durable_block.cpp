// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/durable_block.h"

#include "files/held_files.h"

namespace startoffset {

// Commits held files in two passes, each behind a file system sync, and keeps one failure per
// directory. The indexes in file_system_of run parallel to held_, so each file finds the sync
// result that covers it.
DurableBlock::DurableBlock(std::size_t directories) : held_(directories) {}

std::vector<std::optional<std::string>> DurableBlock::commit() {
  std::vector<std::optional<std::string>> failures(held_.size());
  HeldFileSystems file_systems;
  std::vector<std::vector<std::optional<std::size_t>>> file_system_of(held_.size());
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (const HeldReplacement& held : held_[i])
      file_system_of[i].push_back(file_systems.add(held));
  }
  // The new files' bytes first.
  file_systems.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::size_t k = 0; k < held_[i].size(); ++k) {
      const HeldReplacement& held = held_[i][k];
      // The first failure of a directory sticks: its later files are discarded, while files it
      // already placed stay placed. A file without a file system index goes straight to
      // place_held.
      if (!failures[i] && file_system_of[i][k]) {
        failures[i] = file_systems.failure(*file_system_of[i][k]);
      }
      if (failures[i]) {
        discard_held(held);
      } else {
        failures[i] = place_held(held);
      }
    }
  }
  // Then the renames.
  file_systems.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    // Stops at the first failure, so a reason from the placing pass is not overwritten.
    for (std::size_t k = 0; k < held_[i].size() && !failures[i]; ++k) {
      if (file_system_of[i][k]) failures[i] = file_systems.failure(*file_system_of[i][k]);
    }
  }
  return failures;
}

}  // namespace startoffset
