// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The operating system's file calls, as one table per system: the file
// layer (files/) holds every rule about names, links, replacements and
// messages once, above these primitives. Tests fill a table of their own
// (or change a few entries of the system's) to make the system misbehave
// where a real one cannot be made to, and to run one system's rules on
// another.
//
// Every call names a file inside an open directory, never by a path that
// the system would look up again: on POSIX systems a directory descriptor
// (the *at calls), on Windows the directory's full path, which the name is
// joined to at the call. Names are bytes (UTF-8 on Windows, converted to
// UTF-16 at the call). Types are the same on every system, so that the
// table can be filled and tested anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace startoffset {

// An open file (a descriptor or a HANDLE); -1 for none.
using SystemHandle = std::intptr_t;
// An open directory (a descriptor, or on Windows a place that holds its path).
using DirectoryHandle = std::intptr_t;
inline constexpr SystemHandle no_handle = -1;

// What a failed call met, for the rules above; `code` is the system's own
// number (errno, GetLastError()), for its text.
enum class Fault : std::uint8_t {
  none,
  missing,        // nothing at the name (or a directory on the way)
  exists,         // an exclusive create met a name that is taken
  link,           // a symbolic link where links are not followed
  denied,         // no permission, or a read-only file system
  busy,           // held open by another program without sharing
  name_too_long,  // the name or the path is too long
  no_reader,      // a FIFO that nobody reads
  unsupported,    // the file system cannot do it (extended attributes)
  interrupted,    // a signal came: the call may be made again
  other,
};

struct SystemError {
  Fault fault = Fault::none;
  int code = 0;
};

enum class FileKind : std::uint8_t { regular, directory, link, fifo, device, other };

struct FileFacts {
  FileKind kind = FileKind::other;
  // Owned by the user running the program.
  bool own = false;
  // Owned by that user or by the system's administrator (root).
  bool trusted_owner = false;
  // The program's user is the administrator (root).
  bool user_is_administrator = false;
  std::uint64_t links = 1;
  // The size in bytes (of a regular file).
  std::uint64_t size = 0;
  // Which file it is: facts with the same device and inode are of one
  // file (a directory opened twice, say).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // When the file's bytes were last changed, in seconds since 1970; 0
  // where the system does not say.
  std::int64_t modified = 0;
  // POSIX permission bits and group; 0 where the system has none.
  std::uint32_t mode = 0;
  std::uint32_t group = 0;
  // A file that a plain create refuses (Windows: read-only, hidden, system).
  bool refuses_create = false;
  // The name as the directory spells it, where the system ignores case
  // ("STARTOFFSET.TXT" for "startoffset.txt"); empty: as asked.
  std::string spelling;
};

struct DirectoryEntry {
  std::string name;
  // A directory itself, not a symbolic link (or junction) to one.
  bool is_directory = false;
};

enum class OpenFor : std::uint8_t {
  reading,         // an existing file, without blocking on a special file
  writing,         // created or emptied where it stands, without blocking on a FIFO
  creating_new,    // created exclusively, only the owner may open it
  creating_plain,  // created exclusively, with the bits a plain create gives
  probing,         // an existing file for writing, neither created nor emptied
};

struct FileCalls {
  // The system finds names whatever their case by itself.
  bool names_ignore_case = false;
  // The current directory, valid without opening.
  DirectoryHandle current_directory = -1;
  // The bytes that end a directory's part of a name ("sub/fft.txt").
  const char* separators = "/";
  // The system's code for a full device (for a write that takes nothing).
  int no_space_code = 0;

  // A directory inside `parent`; a link is followed only with `follow`
  // (Fault::link otherwise). no_handle on failure.
  DirectoryHandle (*open_directory)(DirectoryHandle parent, const char* name, bool follow,
                                    SystemError& error) = nullptr;
  void (*close_directory)(DirectoryHandle directory) = nullptr;
  // The directory's entries without "." and "..", in the system's order.
  bool (*list)(DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
               SystemError& error) = nullptr;
  // The same, read through the directory's own handle, for a directory
  // just opened that nobody else uses yet (reading moves the handle's
  // position to the end: such a handle is listed once).
  bool (*list_opened)(DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                      SystemError& error) = nullptr;
  // What stands at the name, without following a link.
  bool (*status)(DirectoryHandle directory, const char* name, FileFacts& facts,
                 SystemError& error) = nullptr;
  // The symbolic link at the name, looked at through one handle to the
  // link itself: its facts and the path it holds, so that the link whose
  // owner is checked is the link whose path is then followed. nullptr
  // where the system has no such call: the link is then looked at with
  // `status` and opened by its name. A name that is no link gives its
  // facts and no path.
  bool (*read_link)(DirectoryHandle directory, const char* name, FileFacts& facts,
                    std::string& target, SystemError& error) = nullptr;
  // A directory on the way along a link's path, inside `parent` ("/": the
  // root), entered without following a link (Fault::link where one stands
  // at the name): a handle only for naming what is inside it, so that
  // search permission is enough; closed with close_directory. nullptr
  // where the system has no such call: a link's path is then opened as the
  // system follows it.
  DirectoryHandle (*enter_directory)(DirectoryHandle parent, const char* name,
                                     SystemError& error) = nullptr;
  // The directory at `path` below `parent`, names joined by '/' ("a/b/c"),
  // opened in one call without following a link on any step and without
  // leaving `parent`, for a way down that would take a call a name.
  // no_handle when it cannot be opened so (the caller then takes the way a
  // name at a time, for the reason); nullptr where the system cannot.
  DirectoryHandle (*open_directory_beneath)(DirectoryHandle parent, const char* path,
                                            SystemError& error) = nullptr;
  // What the open directory itself is (its identity above all).
  bool (*directory_status)(DirectoryHandle directory, FileFacts& facts,
                           SystemError& error) = nullptr;
  // Whether the program may create files in the directory.
  bool (*may_create)(DirectoryHandle directory, SystemError& error) = nullptr;
  // Whether the directory itself was removed while it was open.
  bool (*directory_removed)(DirectoryHandle directory) = nullptr;

  // Opens the name; a link is followed only with `follow`.
  SystemHandle (*open)(DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                       SystemError& error) = nullptr;
  bool (*handle_status)(SystemHandle file, FileFacts& facts, SystemError& error) = nullptr;
  // The bytes read, 0 at the end, -1 on failure.
  std::ptrdiff_t (*read)(SystemHandle file, char* buffer, std::size_t count,
                         SystemError& error) = nullptr;
  // The bytes taken (0 names no error: the device is full), -1 on failure.
  std::ptrdiff_t (*write)(SystemHandle file, const char* bytes, std::size_t count,
                          SystemError& error) = nullptr;
  // The handle is released whatever the result.
  bool (*close)(SystemHandle file, SystemError& error) = nullptr;

  // Gives a new file the old one's group and permission bits (nothing to
  // do where the system keeps them on replacing).
  bool (*take_over_mode)(SystemHandle file, const FileFacts& old, SystemError& error) = nullptr;
  // Extended attributes (the POSIX ACL among them) by name; the list is
  // empty where the system keeps them on replacing.
  bool (*list_attributes)(SystemHandle file, std::vector<std::string>& names,
                          SystemError& error) = nullptr;
  bool (*get_attribute)(SystemHandle file, const char* name, std::string& value,
                        SystemError& error) = nullptr;
  bool (*set_attribute)(SystemHandle file, const char* name, const std::string& value,
                        SystemError& error) = nullptr;

  // The file's bytes and facts on the disk before it returns (fsync,
  // FlushFileBuffers): what a power loss cannot take back.
  bool (*sync)(SystemHandle file, SystemError& error) = nullptr;
  // The directory's entries on the disk (a rename made in it); nullptr
  // where the system's moves are written through by themselves.
  bool (*sync_directory)(DirectoryHandle directory, SystemError& error) = nullptr;
  // Everything written to the file system that holds the directory, on the
  // disk, with the first error its write-back met since the directory was
  // opened (syncfs); nullptr where the system has no such call: files are
  // then synced one by one.
  bool (*sync_file_system)(DirectoryHandle directory, SystemError& error) = nullptr;
  // Whether sync_file_system reaches the store of the file system that
  // holds the directory: a type known to write every file it holds and
  // report their errors on that sync. Not so for a FUSE file system, whose
  // daemon the sync never asks, nor for a network one or a type not known,
  // nor where the sync does not report that error (Linux before 5.8):
  // their files are synced one by one. nullptr: wherever there is one.
  bool (*syncs_whole_file_system)(DirectoryHandle directory) = nullptr;

  // Takes the file's lock without waiting, held for as long as this handle
  // stays open; Fault::busy when another open of the file holds it,
  // Fault::unsupported where the file system has no locks. Only
  // other takers of the lock see it: reads, writes and removals go on
  // (flock, LockFileEx past any data). nullptr where the system has none.
  bool (*lock_file)(SystemHandle file, SystemError& error) = nullptr;

  // Moves `from` over `to`, both in the directory.
  bool (*rename)(DirectoryHandle directory, const char* from, const char* to,
                 SystemError& error) = nullptr;
  // Puts `from` in the place of the existing `to`, keeping what the system
  // keeps of the old file (its attributes, access list and streams);
  // nullptr where a rename does the same.
  bool (*replace)(DirectoryHandle directory, const char* from, const char* to,
                  SystemError& error) = nullptr;
  bool (*remove)(DirectoryHandle directory, const char* name, SystemError& error) = nullptr;

  // Fills the bytes from the system's source of random numbers.
  bool (*random)(void* bytes, std::size_t count) = nullptr;
  // The system's text for an error code, e.g. "No space left on device";
  // safe to call from many threads at once.
  std::string (*error_text)(int code) = nullptr;
  // A name inside the directory at `path` ("" for the current one), as
  // the system reads it.
  std::string (*join_name)(const std::string& path, const std::string& name) = nullptr;
};

// The system's own calls.
const FileCalls& system_file_calls();

}  // namespace startoffset
