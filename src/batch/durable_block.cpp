// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/durable_block.h"

#include "files/held_files.h"

namespace startoffset {
namespace {

// How each held file of a block reaches the disk: the index of its file
// system, and whether that file system's sync covers it (else it is synced
// by itself, or was already).
struct HeldSync {
  std::optional<std::size_t> file_system;
  bool whole = false;
};

// The reason a held file is not on the disk after the block's first sync
// (its file system's), or after its own where that sync does not reach it.
std::optional<std::string> first_failure(const HeldReplacement& held, const HeldSync& sync,
                                         const HeldFileSystems& file_systems) {
  if (!sync.file_system) return std::nullopt;
  return sync.whole ? file_systems.failure(*sync.file_system) : sync_held(held);
}

}  // namespace

// Commits held files in two passes, each behind a file system sync, and keeps one failure per
// directory. The indexes in file_system_of run parallel to held_, so each file finds the sync
// result that covers it.
DurableBlock::DurableBlock(std::size_t directories) : held_(directories) {}

std::vector<std::optional<std::string>> DurableBlock::commit() {
  std::vector<std::optional<std::string>> failures(held_.size());
  HeldFileSystems file_systems;
  std::vector<std::vector<HeldSync>> syncs(held_.size());
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (const HeldReplacement& held : held_[i]) {
      HeldSync sync{file_systems.add(held)};
      sync.whole = sync.file_system && file_systems.syncs_whole(*sync.file_system);
      syncs[i].push_back(sync);
    }
  }
  // The new files' bytes first (and the unchanged files, which may hold
  // bytes that never reached the disk).
  file_systems.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::size_t k = 0; k < held_[i].size(); ++k) {
      const HeldReplacement& held = held_[i][k];
      const HeldSync& sync = syncs[i][k];
      if (!failures[i]) failures[i] = first_failure(held, sync, file_systems);
      if (failures[i]) {
        discard_held(held);
      } else {
        failures[i] = place_held(held, sync.file_system && !sync.whole);
      }
    }
  }
  // Then the renames.
  file_systems.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::size_t k = 0; k < held_[i].size() && !failures[i]; ++k) {
      if (syncs[i][k].whole) failures[i] = file_systems.failure(*syncs[i][k].file_system);
    }
  }
  return failures;
}

}  // namespace startoffset
