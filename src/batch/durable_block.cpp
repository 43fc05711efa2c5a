// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/durable_block.h"

#include "files/held_files.h"

namespace startoffset {

DurableBlock::DurableBlock(std::size_t directories) : held_(directories) {}

std::vector<std::optional<std::string>> DurableBlock::commit() {
  std::vector<std::optional<std::string>> failures(held_.size());
  HeldFileSystems file_systems;
  std::vector<std::vector<std::optional<std::size_t>>> file_system_of(held_.size());
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (const HeldReplacement& held : held_[i])
      file_system_of[i].push_back(file_systems.add(held));
  }
  // Whether a held file's file system is synced whole for it.
  const auto in_whole_sync = [&](std::size_t i, std::size_t k) {
    return file_system_of[i][k] && file_systems.syncs_whole(*file_system_of[i][k]);
  };
  // The new files' bytes first (and the unchanged files, which may hold
  // bytes that never reached the disk).
  file_systems.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::size_t k = 0; k < held_[i].size(); ++k) {
      const HeldReplacement& held = held_[i][k];
      const bool by_itself = file_system_of[i][k] && !in_whole_sync(i, k);
      if (!failures[i]) {
        failures[i] = by_itself          ? sync_held(held)
                      : in_whole_sync(i, k) ? file_systems.failure(*file_system_of[i][k])
                                            : std::nullopt;
      }
      if (failures[i]) {
        discard_held(held);
      } else {
        failures[i] = place_held(held, by_itself);
      }
    }
  }
  // Then the renames.
  file_systems.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::size_t k = 0; k < held_[i].size() && !failures[i]; ++k) {
      if (in_whole_sync(i, k)) failures[i] = file_systems.failure(*file_system_of[i][k]);
    }
  }
  return failures;
}

}  // namespace startoffset
