// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Writing the files of an open directory: a file written is replaced
// whole. create writes to a new file beside it, ".NAME.RANDOM.tmp"
// (files/temporary_name.h: random bits from the system, created
// exclusively, not through a link; a taken name is simply replaced by
// another random one), and close renames that over NAME, so that a
// reader, a concurrent writer or a failure at any point finds either the
// old content or the new, never an empty or mixed file. The new file is
// removed on every failure. It is created so that only the owner may open
// it, takes the old file's group and extended attributes (the POSIX ACL
// among them), and is then opened up to the old file's permission bits: it
// is never more permissive than the old one. On Windows the system's
// replace call keeps the old file's attributes, access list and streams.
//
// The file is emptied and written in place, as a plain create would, where
// a rename cannot keep what the name means: a link the user may follow
// (written through to its target), a file with more than one hard link,
// something other than a regular file (a device; a FIFO, opened without
// waiting: with nobody reading it, "a FIFO that nobody reads"), a file of
// another owner, a file that may not be written (the open fails as it
// always did), an extended attribute that cannot be copied, a directory
// the program may not create files in, or (Windows) a file that another
// program holds open without letting it be replaced.
//
// On the disk before close returns: the new file is synced before it is
// renamed and the directory after it, a file written in place before it
// is closed, so that after a power loss the name holds the old content
// or, once close has returned true, the new; never an empty file. A
// failed sync is a failed write (the new file removed, the old kept; a
// failed sync of the directory after the rename leaves the new file in
// place and still fails). A caller that writes many files may instead hold
// the new files back and sync them all at once (Durability::held), or not
// sync at all (Durability::none: a power loss may then leave an empty
// file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/file_reading.h"
#include "files/file_system.h"
#include "files/name_lookup.h"
#include "files/temporary_name.h"
#include "platform/file_calls.h"

namespace startoffset {

// How the files written reach the disk.
enum class Durability : std::uint8_t {
  each_file,  // each file synced as it is closed: on the disk when close returns true
  held,       // a new file is synced (or left to the caller's sync of the
              // whole file system) and held back, not renamed: the caller
              // puts it in place with place_held
  none,       // nothing synced
};

// A new file written whole, not yet in its target's place; or a target
// that already holds the bytes (`unchanged`), waiting for its sync.
struct HeldReplacement {
  std::shared_ptr<const OpenDirectory> directory;
  std::string temporary;  // empty for an unchanged target
  std::string target;
  bool target_exists = false;
  // Synced by itself: no sync of the whole file system is needed for it.
  bool synced = false;
  // The file, still open (the new file's lock held, so that no run takes
  // it for a leftover while it waits), for a sync of its own where the
  // file system's does not reach it; released by place_held and
  // discard_held. no_handle for a file already synced by itself.
  SystemHandle handle = no_handle;
  bool unchanged = false;
};

// Whether a new file is synced as it is closed: always but with
// Durability::none, unless it is held for a sync of the whole file system.
bool syncs_each_new_file(Durability durability, const FileCalls& calls);

// Whether a file that cannot be replaced whole is written in place (as a
// plain create would), or only where it is a stream that has no old
// content to keep (a FIFO, a device): a regular file is then refused, so
// that a run cut short never leaves it torn.
enum class InPlace : std::uint8_t { allowed, streams_only };

inline constexpr const char* fifo_without_reader_text = "a FIFO that nobody reads";
inline constexpr const char* not_whole_text = "a file that cannot be replaced whole, not written";
inline constexpr const char* not_whole_linked_text =
    "a file with more than one hard link: it cannot be replaced whole, not written";
inline constexpr const char* not_whole_other_user_text =
    "a file of another user: it cannot be replaced whole, not written";
inline constexpr const char* not_whole_through_link_text =
    "a symbolic link: the file it leads to cannot be replaced whole, not written";

// How an existing file `found` is written, by what stands there (`old`):
// a regular file of the user's own is replaced, anything else is written
// in place, a link through to where it leads (where it may be followed).
struct WriteWay {
  enum How : std::uint8_t { replace, in_place } how = in_place;
  std::string name;     // in_place: what to open
  bool follow = false;  // in_place: through the links on its way
};
WriteWay write_way(const std::string& found, const FileFacts& old);

// Keeps why an open for writing failed as the thread's last failure, in
// the words of the rules: a link refused, a FIFO that nobody reads, the
// system's reason.
void keep_open_failure(const NameLookup::Followed& opened, const OpenDirectory& directory);

// What a look just before the write saw at a name, so that the write
// neither looks the name up nor opens the old file again.
struct SeenName {
  std::string name;                  // as asked
  std::optional<std::string> found;  // as it stands; nothing: missing
  FileFacts facts;
  SystemHandle handle = no_handle;  // the old file, open for reading (or none)
};

// The files being written in one open directory, by their handles. Safe to
// use from many threads at once.
class Replacements {
 public:
  // With Durability::held, `held` receives the new files held back; it
  // must outlive the files.
  Replacements(NameLookup& names, const FileReading& reading, Durability durability,
               std::vector<HeldReplacement>* held, InPlace in_place);

  // FileSystem::create_for_writing, where `seen` (when given) stands for
  // what is at the name.
  std::optional<FileHandle> create(const char* name, const SeenName* seen);
  std::size_t write(FileHandle file, const char* bytes, std::size_t count);
  bool close(FileHandle file);
  void abandon(FileHandle file);
  bool written_in_place(FileHandle file);

  // Puts a held new file in its target's place as close puts one that is
  // not held (a copy in place, where the rename is refused, synced by
  // itself); false when it cannot, the new file then removed.
  bool place_held(const HeldReplacement& held);
  // Removes a held new file: the old one stays.
  void discard_held(const HeldReplacement& held) const;

  // The new file last made for `asked` (as the name was given); nothing
  // where none was made.
  std::optional<NewFileMade> made_for(const char* asked) const;

  // How many random names a new file tries before the write fails (each
  // taken by someone else's file).
  static constexpr int temporary_name_attempts = 64;

 private:
  struct Replacement {
    SystemHandle handle;
    std::shared_ptr<const OpenDirectory> directory;
    std::string temporary;
    std::string target;
    bool target_exists;
    bool failed;  // a write failed: the new file is not kept
  };

  std::optional<FileHandle> create_replacement(
      const std::shared_ptr<const OpenDirectory>& directory, const std::string& target, bool exists,
      const FileFacts& old, SystemHandle seen, const char* asked);
  void note_made(const char* asked, const std::string& temporary, const std::string& target);
  std::optional<FileHandle> open_in_place(const OpenDirectory& directory, const std::string& name,
                                          bool follow);
  std::optional<FileHandle> open_stream(const OpenDirectory& directory, const std::string& name,
                                        bool follow);
  bool copy_attributes(const OpenDirectory& directory, const std::string& target, SystemHandle to,
                       const FileFacts& old, SystemHandle seen);
  bool put_in_place(const Replacement& replacement, bool sync_copy);
  bool copy_in_place(const Replacement& replacement, bool sync);
  bool close_replacement(SystemHandle file, const Replacement& replacement);
  bool close_written_in_place(SystemHandle file, bool sync);
  std::optional<Replacement> take_replacement(SystemHandle handle);
  bool take_written_in_place(SystemHandle handle);
  void mark_failed(SystemHandle handle);

  NameLookup& names_;
  const FileReading& reading_;
  const FileCalls& calls_;
  Durability durability_;
  std::vector<HeldReplacement>* held_;
  InPlace in_place_;
  mutable std::mutex mutex_;
  std::vector<Replacement> replacements_;  // the files being replaced, by handle
  std::vector<SystemHandle> written_in_place_;
  // The new file made for each name (as asked), for the leftovers' age.
  std::vector<std::pair<std::string, NewFileMade>> made_;
};

}  // namespace startoffset
