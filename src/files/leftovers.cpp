// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/leftovers.h"

#include <chrono>
#include <optional>
#include <vector>

namespace startoffset {

// The time of the run's own new file, looked at by its name without
// following a link: the new file while it is still held under its own
// name, else the file it became. Should another file stand there by now,
// its time is older than the run's write (fewer files then look old) or,
// set ahead, still needs this machine's clock to agree.
std::optional<std::int64_t> Leftovers::written_time(DirectoryHandle directory,
                                                    const NewFileMade& made) const {
  FileFacts facts;
  SystemError error;
  const bool found = calls_.status(directory, made.temporary.c_str(), facts, error) ||
                     (error.fault == Fault::missing &&
                      calls_.status(directory, made.target.c_str(), facts, error));
  if (!found || facts.kind != FileKind::regular || facts.modified == 0) return std::nullopt;
  return facts.modified;
}

// Only names of the program's own pattern for `name`, of regular files of
// its own user with no other link that were last written long enough ago
// (by this machine's clock and by the file system's: neither clock alone
// makes a live file look old) and whose lock nobody holds (a run that
// still writes or holds back its new file holds it, however old the file
// looks). Each is looked at by its name without following a link, then
// opened (without following a link, without blocking on a FIFO) and
// looked at again through that handle, and removed only while the name
// still names the file the handle holds. The handle keeps the file's inode
// from being given to another file meanwhile, so that the same device and
// inode mean the same file. POSIX has no removal by handle: what is left
// is the moment between that last look at the name and the removal, in
// which a file swapped in under the name would be removed instead; a swap
// before it (another user's file, a link, a FIFO) is seen and left alone.
std::size_t Leftovers::remove(const char* name, const NewFileMade& made) {
  const std::optional<NameLookup::Place> place = names_.locate(name);
  if (!place) return 0;
  const DirectoryHandle directory = place->directory->handle();
  std::vector<DirectoryEntry> entries;
  const std::vector<DirectoryEntry>* listed = nullptr;
  SystemError error;
  // A directory of a name's own ("sub/startoffset.txt") was opened just
  // now for this call: listed through that handle.
  if (!names_.list_place(*place, NameLookup::Listing::own_handle, entries, listed, error)) return 0;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // The file system's time is asked for once a file looks old by this
  // machine's clock: a directory without leftovers costs no call more.
  std::optional<std::int64_t> written;
  bool asked = false;
  // One with a second link is another name of a file someone keeps.
  const auto is_leftover = [&](const FileFacts& facts) {
    if (facts.kind != FileKind::regular || !facts.own || facts.links > 1 || facts.modified == 0 ||
        now - facts.modified < age_seconds) {
      return false;
    }
    if (!asked) {
      asked = true;
      written = written_time(directory, made);
    }
    return written && *written - facts.modified >= age_seconds;
  };
  std::size_t removed = 0;
  for (const DirectoryEntry& entry : *listed) {
    // This run's own new file, where it is still held there, is no one's leftover.
    if (entry.is_directory || entry.name == made.temporary ||
        !is_temporary_of(entry.name, place->name, names_.names() == NameCase::any)) {
      continue;
    }
    const char* leftover = entry.name.c_str();
    FileFacts named;
    if (!calls_.status(directory, leftover, named, error) || !is_leftover(named)) continue;
    const SystemHandle file = calls_.open(directory, leftover, OpenFor::reading, false, error);
    if (file == no_handle) continue;
    FileFacts held;
    FileFacts again;
    // A run still going on holds the lock of its new file; where the file
    // system has no locks, the age alone tells.
    if (calls_.handle_status(file, held, error) && is_leftover(held) &&
        (calls_.lock_file == nullptr || calls_.lock_file(file, error) ||
         error.fault == Fault::unsupported) &&
        calls_.status(directory, leftover, again, error) && again.device == held.device &&
        again.inode == held.inode && calls_.remove(directory, leftover, error)) {
      ++removed;
    }
    calls_.close(file, error);
  }
  return removed;
}

}  // namespace startoffset
