// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The files of one open directory, and the directories of a walk, with the
// rules that make them safe where other users can write: every operation
// is relative to a directory opened once, nothing follows another user's
// link, nothing blocks on a special file, and a replacement can neither be
// steered nor widen access.
//
// Names are found whatever their case. Where the system does not do that
// itself, the exact name is tried first (it always wins and costs nothing
// more); when it does not exist, the one name in the directory that equals
// it ignoring ASCII case is taken ("FFT.TXT" for "fft.txt"), of several the
// first in byte order ("FFT.TXT" before "Fft.txt").
//
// Reading: a parameter file is opened without blocking and read only when
// it is a regular file (or a directory, whose read fails as it always
// did); a FIFO, socket or device reads as unreadable with "not a regular
// file".
//
// Links: a symbolic link is followed only when it belongs to the program's
// user or to root. Another user's link reads as unreadable and is not
// written: "a symbolic link of another user, not followed". A link that
// may be followed is followed to the path it held when its owner was
// looked at (both read through the link itself where the system can), so
// that a link swapped after the look steers nothing; that path is then
// taken one part at a time, every link on it judged by the same rule and
// every directory on it entered without following, for at most 40 links
// ("too many levels of symbolic links").
//
// Writing: a file written is replaced whole. create_for_writing writes to
// a new file beside it, ".NAME.RANDOM.tmp" (random bits from the system,
// created exclusively, not through a link; a taken name is simply replaced
// by another random one), and close renames that over NAME, so that a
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
//
// New files left behind by a run that stopped before renaming them (a
// power loss, a kill) are removed by remove_leftovers: those of the
// program's user with one link, not locked, and older by leftover_seconds
// both by this machine's clock and by the file system's own (against the
// modification time of the new file this run made for the same name, so
// that a machine whose clock is ahead takes no live file for an old one;
// where this run made none, nothing is removed). A run holds the lock of
// each new file from its create until just before it is renamed or
// removed (a held one through the wait for its block's sync), so that one
// still being written or held back is never taken for a leftover where
// the file system carries locks, whatever the clocks of the machines that
// share the directory say.
//
// Safe to use from many threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "platform/file_calls.h"

namespace startoffset {

// An open directory and the path it was reached by (for rows and
// messages); closed when the last owner lets it go.
class OpenDirectory {
 public:
  // `current`: the current directory, for messages, whether or not the
  // handle is one of the program's own.
  OpenDirectory(const FileCalls& calls, DirectoryHandle handle, std::string path, bool owned,
                bool current = false);
  // The same directory under the path it was reached by, kept open for as
  // long as either is held.
  OpenDirectory(std::shared_ptr<const OpenDirectory> same, std::string path);
  ~OpenDirectory();
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  const FileCalls& calls() const noexcept { return calls_; }
  DirectoryHandle handle() const noexcept { return handle_; }
  const std::string& path() const noexcept { return path_; }
  bool is_current() const noexcept { return current_; }

 private:
  const FileCalls& calls_;
  DirectoryHandle handle_;
  std::string path_;
  bool owned_;
  bool current_;
  std::shared_ptr<const OpenDirectory> same_;
};

// A directory, or the system's reason why it cannot be opened.
struct DirectoryOpening {
  std::shared_ptr<const OpenDirectory> directory;
  std::string problem;
};

// The directory at `path` ("" or "." for the current one), following a
// link as the system does: a path given by the user means what it says.
DirectoryOpening open_directory(const std::string& path,
                                const FileCalls& calls = system_file_calls());
// The current directory through a handle of its own, so that it is opened
// once for a run that lists and syncs it; the system's own name for it
// where it cannot be opened (one that may be searched but not read) or
// where the system syncs no directory.
DirectoryOpening open_current_directory(const FileCalls& calls = system_file_calls());
// The directory `name` inside `parent`, never through a symbolic link; its
// path is the parent's joined with the name.
DirectoryOpening open_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name);

// `name` inside the directory at `path`, as the system reads it (the same
// rule for the walk and the run: on Windows "C:" and "C:sub" stay relative
// to the drive's current directory, "\\server\share" and "\\?\" paths keep
// their meaning).
std::string join_path(const std::string& path, const std::string& name,
                      const FileCalls& calls = system_file_calls());

// The entries of a directory without "." and "..", in the system's order;
// the system's reason when it cannot be read.
struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  std::optional<std::string> problem;
  // The directory listed, for what is done in it next.
  std::shared_ptr<const OpenDirectory> directory;
};
DirectoryListing list_directory(const std::string& path);
DirectoryListing list_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name);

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

// The messages of the rules above, as last_error gives them.
inline constexpr const char* other_users_link_text =
    "a symbolic link of another user, not followed";
inline constexpr const char* not_regular_text = "not a regular file";
inline constexpr const char* fifo_without_reader_text = "a FIFO that nobody reads";
inline constexpr const char* too_many_links_text = "too many levels of symbolic links";

// Whether a name is found whatever its case (the parameter files and
// startoffset.txt), or only as it is spelled (a file the user names).
enum class NameCase : std::uint8_t { any, exact };

// Whether a file that cannot be replaced whole is written in place (as a
// plain create would), or only where it is a stream that has no old
// content to keep (a FIFO, a device): a regular file is then refused, so
// that a run cut short never leaves it torn.
enum class InPlace : std::uint8_t { allowed, streams_only };

inline constexpr const char* not_whole_text = "a file that cannot be replaced whole, not written";
inline constexpr const char* not_whole_linked_text =
    "a file with more than one hard link: it cannot be replaced whole, not written";
inline constexpr const char* not_whole_other_user_text =
    "a file of another user: it cannot be replaced whole, not written";
inline constexpr const char* not_whole_through_link_text =
    "a symbolic link: the file it leads to cannot be replaced whole, not written";

// The one rule of case for names: equal when the bytes are, with the ASCII
// letters taken whatever their case ("FFT.TXT" and "fft.txt"); every other
// byte as it is.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The files of one open directory: names are plain names inside it.
class DirectoryFiles final : public FileSystem {
 public:
  // With Durability::held, `held` receives the new files held back; it
  // must outlive the files.
  explicit DirectoryFiles(std::shared_ptr<const OpenDirectory> directory,
                          Durability durability = Durability::each_file,
                          std::vector<HeldReplacement>* held = nullptr,
                          NameCase names = NameCase::any, InPlace in_place = InPlace::allowed);
  ~DirectoryFiles() override;
  DirectoryFiles(const DirectoryFiles&) = delete;
  DirectoryFiles& operator=(const DirectoryFiles&) = delete;

  std::optional<FileHandle> open_for_reading(const char* name) override;
  std::optional<FileHandle> create_for_writing(const char* name) override;
  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override;
  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override;
  bool close(FileHandle file) override;
  void abandon(FileHandle file) override;
  std::string last_error() override;
  bool last_failure_was_missing() override;
  bool written_in_place(FileHandle file) override;
  std::size_t remove_leftovers(const char* name) override;
  bool remove(const char* name) override;

  // How the files' directory is listed, for the leftovers and the names in
  // another case: through a descriptor of its own each time (a handle that
  // others may be listing too, such as the current directory's), the
  // default; or, with keep_listing, once for the run and its entries kept
  // for every lookup that follows, through a descriptor of its own
  // (shared_handle) or, for a handle that only the caller's thread uses
  // (opened there for this run), through that handle: two calls fewer.
  enum class Listing : std::uint8_t { shared_handle, own_handle };
  void keep_listing(Listing listing);
  // The directory's entries as its caller already listed them (the walk's
  // listing of it): kept, as keep_listing keeps its own.
  void use_listing(std::shared_ptr<const std::vector<DirectoryEntry>> entries);

  // Puts a held new file in its target's place as close puts one that is
  // not held (the directory's sync is the caller's; a copy into the old
  // file in place, where the rename is refused, is synced before it is
  // closed); false, with last_error, when it cannot: the new file is then
  // removed.
  bool place_held(const HeldReplacement& held);
  // Removes a held new file: the old one stays.
  void discard_held(const HeldReplacement& held) const;

  // How old a new file of the user's own must be to count as left behind
  // by an interrupted run, not as one of a run still going on: by this
  // machine's clock, and older by as much than the new file this run made
  // for the same name, by the file system's.
  static constexpr std::int64_t leftover_seconds = 300;

  // Whether the file (opened as open_for_reading opens it) holds exactly
  // `bytes`, read as they stand; false when it cannot be read. A file that
  // does is made durable as it stands, as a new file would be (it may hold
  // bytes that never reached the disk: a run that did not sync wrote
  // them): synced with its directory (Durability::each_file; a file
  // reached through a link is synced by itself in any case), or held for
  // the caller's sync (Durability::held: an entry of `held`, marked
  // unchanged). A sync that fails makes it false, and the file is then
  // written anew. When it
  // does not, what was seen at the name (the open file among it) is kept
  // for a create_for_writing of the same name that follows, which then
  // neither looks the name up nor opens the old file again.
  bool holds_exactly(const char* name, std::string_view bytes);

  // What writing the file would fail with, as create_for_writing and
  // close would say it; nothing when the write can be expected to go
  // through. Writes nothing (a FIFO is opened for writing and closed
  // again, which its reader sees as an end).
  std::optional<std::string> write_problem(const char* name);

  // How many random names a new file tries before the write fails (each
  // taken by someone else's file).
  static constexpr int temporary_name_attempts = 64;
  // The longest chain of links followed, as the system bounds its own.
  static constexpr int link_limit = 40;

 private:
  struct Replacement {
    SystemHandle handle;
    std::shared_ptr<const OpenDirectory> directory;
    std::string temporary;
    std::string target;
    bool target_exists;
    bool failed;  // a write failed: the new file is not kept
  };
  // Where a name is: its directory and its last part.
  struct Place {
    std::shared_ptr<const OpenDirectory> directory;
    std::string name;
  };

  // A file opened for reading, with what it is.
  struct Reading {
    SystemHandle handle = no_handle;
    FileFacts facts;
    std::string found;  // the name as it stands in the directory
    bool through_link = false;
  };
  // What holds_exactly saw at a name it found different or missing.
  struct Seen {
    std::string name;                  // as asked
    std::optional<std::string> found;  // as it stands; nothing: missing
    FileFacts facts;
    SystemHandle handle;  // the old file, open for reading (or none)
  };

  // What a name opened through the links on its way gave.
  struct Followed {
    SystemHandle handle = no_handle;
    SystemError error;              // what failed, when nothing was opened
    const char* refusal = nullptr;  // the rule that refused a link on the way
    bool through_link = false;      // a link was followed
  };

  SystemHandle open_file(DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                         SystemError& error) const;
  std::optional<Place> locate(const char* name);
  std::optional<Reading> open_reading(const Place& place, bool& missing_here);
  // How an existing file is written.
  struct WriteWay {
    enum How : std::uint8_t { replace, in_place } how = in_place;
    std::string name;     // in_place: what to open
    bool follow = false;  // in_place: through the links on its way
  };

  enum class PartStep : std::uint8_t { done, entered, link };
  enum class LinkStep : std::uint8_t { again, follow, stop };
  PartStep take_part(DirectoryHandle at, const std::string& part, bool last, OpenFor purpose,
                     DirectoryHandle& entered, Followed& result) const;
  Followed open_following(DirectoryHandle directory, const std::string& name,
                          OpenFor purpose) const;
  Followed open_by_system(DirectoryHandle directory, const std::string& name,
                          OpenFor purpose) const;
  LinkStep look_at_link(DirectoryHandle at, const std::string& part, int& looks,
                        std::string& target, Followed& result) const;
  Followed open_as(DirectoryHandle directory, const std::string& name, OpenFor purpose,
                   bool follow) const;
  static WriteWay write_way(const std::string& found, const FileFacts& old);
  bool reads_as(SystemHandle file, std::string_view bytes);
  bool keep_durably(const Place& place, const Reading& file);
  void remember_seen(Seen seen);
  std::optional<Seen> take_seen(const char* name);
  void forget_seen();
  std::optional<FileHandle> create(const char* name, const Seen* seen);
  std::optional<std::string> find_name(const Place& place, FileFacts& facts, SystemError& error);
  bool list_place(const Place& place, Listing other, std::vector<DirectoryEntry>& entries,
                  const std::vector<DirectoryEntry>*& listed, SystemError& error);
  std::optional<FileHandle> create_replacement(
      const std::shared_ptr<const OpenDirectory>& directory, const std::string& target, bool exists,
      const FileFacts& old, SystemHandle seen, const char* asked);
  void note_made(const char* asked, SystemHandle handle, const std::string& temporary);
  std::optional<FileHandle> open_in_place(const OpenDirectory& directory, const std::string& name,
                                          bool follow);
  std::optional<FileHandle> open_stream(const OpenDirectory& directory, const std::string& name,
                                        bool follow);
  std::optional<FileHandle> fail(const SystemError& error,
                                 const OpenDirectory* in_directory = nullptr);
  static std::optional<FileHandle> fail_with(const char* text);
  std::optional<std::string> probe_problem(const OpenDirectory& directory, const std::string& name,
                                           bool follow);
  bool copy_attributes(const OpenDirectory& directory, const std::string& target, SystemHandle to,
                       const FileFacts& old, SystemHandle seen);
  bool put_in_place(const Replacement& replacement, bool sync_copy);
  bool copy_in_place(const Replacement& replacement, bool sync);
  bool close_replacement(SystemHandle file, const Replacement& replacement);
  bool close_written_in_place(SystemHandle file, bool sync);
  bool syncs_each_new_file() const;
  std::optional<Replacement> take_replacement(SystemHandle handle);
  bool take_written_in_place(SystemHandle handle);
  void mark_failed(SystemHandle handle);

  std::shared_ptr<const OpenDirectory> directory_;
  const FileCalls& calls_;
  std::mutex mutex_;
  Durability durability_;
  std::vector<HeldReplacement>* held_;
  NameCase names_;
  InPlace in_place_;
  std::vector<Replacement> replacements_;  // the files being replaced, by handle
  std::vector<SystemHandle> written_in_place_;
  std::optional<Seen> seen_;
  // The new file this run made for a name (as asked), with the file
  // system's time of it as made: what remove_leftovers judges age by.
  struct Made {
    std::string asked;
    std::string temporary;
    std::int64_t modified;
  };
  std::vector<Made> made_;
  // The directory's own entries, once listed for the run (keep_listing).
  bool keeps_listing_ = false;
  Listing listing_ = Listing::shared_handle;
  std::shared_ptr<const std::vector<DirectoryEntry>> entries_;
};

// The files of the current directory, over the system's calls.
FileSystem& platform_file_system();
// The same, each name found only as it is spelled, and a regular file
// that cannot be replaced whole refused (InPlace::streams_only).
FileSystem& platform_exact_file_system();

}  // namespace startoffset
