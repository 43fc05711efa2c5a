// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/durable_block.h"

#include <cstdint>
#include <memory>

namespace startoffset {
namespace {

// One file system the block writes to, through one of its directories.
struct Volume {
  std::uint64_t device = 0;
  std::shared_ptr<const OpenDirectory> directory;
  std::optional<std::string> failure;  // the reason its sync failed
};

std::optional<std::string> sync_failure(const OpenDirectory& directory, bool whole) {
  const FileCalls& calls = directory.calls();
  SystemError error;
  const bool synced =
      whole ? calls.sync_file_system(directory.handle(), error)
            : calls.sync_directory == nullptr || calls.sync_directory(directory.handle(), error);
  if (synced) return std::nullopt;
  return calls.error_text(error.code);
}

// The file system of each directory that held a file back (by the index
// of its volume), or none for a file synced by itself.
class Volumes {
 public:
  std::optional<std::size_t> of(const HeldReplacement& held) {
    if (held.synced) return std::nullopt;
    const OpenDirectory& directory = *held.directory;
    FileFacts facts;
    SystemError error;
    // A directory whose file system cannot be told is a volume of its own.
    const bool known = directory.calls().directory_status(directory.handle(), facts, error);
    for (std::size_t i = 0; known && i < volumes_.size(); ++i) {
      if (volumes_[i].device == facts.device) return i;
    }
    volumes_.push_back(Volume{facts.device, held.directory, std::nullopt});
    return volumes_.size() - 1;
  }

  // Syncs each file system; the reasons stay with the volumes.
  void sync() {
    for (Volume& volume : volumes_) volume.failure = sync_failure(*volume.directory, true);
  }

  const std::optional<std::string>& failure(std::size_t index) const {
    return volumes_[index].failure;
  }

 private:
  std::vector<Volume> volumes_;
};

}  // namespace

DurableBlock::DurableBlock(std::size_t directories) : held_(directories) {}

std::vector<std::optional<std::string>> DurableBlock::commit() {
  std::vector<std::optional<std::string>> failures(held_.size());
  Volumes volumes;
  std::vector<std::vector<std::optional<std::size_t>>> volume_of(held_.size());
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (const HeldReplacement& held : held_[i]) volume_of[i].push_back(volumes.of(held));
  }
  // The new files' bytes first.
  volumes.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::size_t k = 0; k < held_[i].size(); ++k) {
      const HeldReplacement& held = held_[i][k];
      DirectoryFiles files(held.directory, Durability::none);
      if (failures[i]) {
        files.discard_held(held);
        continue;
      }
      if (volume_of[i][k]) failures[i] = volumes.failure(*volume_of[i][k]);
      if (failures[i]) {
        files.discard_held(held);
      } else if (!files.place_held(held)) {
        failures[i] = files.last_error();
      } else if (held.synced) {
        failures[i] = sync_failure(*held.directory, false);
      }
    }
  }
  // Then the renames.
  volumes.sync();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    for (std::size_t k = 0; k < held_[i].size() && !failures[i]; ++k) {
      if (volume_of[i][k]) failures[i] = volumes.failure(*volume_of[i][k]);
    }
  }
  return failures;
}

}  // namespace startoffset
