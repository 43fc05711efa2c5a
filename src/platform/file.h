// Plain files through the operating system, without any translation or
// buffering of its own: the channel table (channels/channels.h) does both.
//
// The channel table reaches files only through a FileSystem, so that tests
// can put a fake in its place and make opens, writes and closes fail.
//
// The platform's file system (platform_file_system()):
// - Names are found whatever their case. On Windows the system does that
//   itself. Elsewhere, when the exact name does not exist, the one name in
//   its directory that equals it ignoring ASCII case is taken ("FFT.TXT"
//   for "fft.txt"); of several, the first in byte order ("FFT.TXT" before
//   "Fft.txt"). An exact name always wins and costs nothing more.
// - A file written is replaced whole: create_for_writing writes to a new
//   file beside it (".NAME.PID.N.tmp"), and close renames that over NAME,
//   so that a reader, a concurrent writer or a failure at any point finds
//   either the old content or the new, never an empty or mixed file. The
//   new file is removed on every failure. The replaced file keeps the old
//   one's permission bits (and, on POSIX systems, its owner and group).
//   Where a rename cannot serve, the file is emptied and written in place,
//   as a plain create would: NAME a symlink (written through to its
//   target), a file with more than one hard link, something other than a
//   regular file (a device, a FIFO), a file of another owner, a file that
//   may not be written (the open fails as it always did), a directory the
//   tool may not create files in, or (Windows) a file that another program
//   holds open without letting it be renamed over.
// - Nothing is synced to the disk: after a power loss the file may hold
//   the old content, or (on file systems that do not order a rename after
//   the data) be empty; a run that ended normally has left a whole file.
// - Safe to use from many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace startoffset {

// The system's handle of an open file (a descriptor or a HANDLE).
using FileHandle = std::intptr_t;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; nothing when the system refuses.
  virtual std::optional<FileHandle> open_for_reading(const char* name) = 0;
  // Creates the file, or empties it when it exists, for writing. What is
  // written takes the file's place when the handle is closed.
  virtual std::optional<FileHandle> create_for_writing(const char* name) = 0;
  // Reads up to count bytes: the number read, 0 at the end of the file,
  // -1 when the read failed.
  virtual std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) = 0;
  // Writes the bytes and returns how many the system took; fewer than count
  // means the write failed part way. After a failed write, closing the
  // handle keeps nothing of what was written (and returns false).
  virtual std::size_t write(FileHandle file, const char* bytes, std::size_t count) = 0;
  // Releases the handle; false when the system reports a failure. For a
  // handle of create_for_writing: true when the file now holds exactly
  // what was written to it.
  virtual bool close(FileHandle file) = 0;
  // Releases the handle without keeping what was written to it: a file
  // being replaced keeps its old content (one written in place stays as
  // far as it got). For a handle being read, the same as close.
  virtual void abandon(FileHandle file) { close(file); }
  // The system's text for the last failure of one of the calls above on
  // this thread, e.g. "No space left on device".
  virtual std::string last_error() = 0;
};

// The operating system's own files.
FileSystem& platform_file_system();

}  // namespace startoffset
