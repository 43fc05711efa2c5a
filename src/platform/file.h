// Plain files through the operating system, without any translation or
// buffering of its own: the channel table (input/channels.h) does both.
//
// The channel table reaches files only through a FileSystem, so that tests
// can put a fake in its place and make opens, writes and closes fail.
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
  // Creates the file, or empties it when it exists, for writing.
  virtual std::optional<FileHandle> create_for_writing(const char* name) = 0;
  // Reads up to count bytes: the number read, 0 at the end of the file,
  // -1 when the read failed.
  virtual std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) = 0;
  // Writes the bytes and returns how many the system took; fewer than count
  // means the write failed part way.
  virtual std::size_t write(FileHandle file, const char* bytes, std::size_t count) = 0;
  // Releases the handle; false when the system reports a failure.
  virtual bool close(FileHandle file) = 0;
  // The system's text for the last failure of one of the calls above,
  // e.g. "No space left on device".
  virtual std::string last_error() = 0;
};

// The operating system's own files.
FileSystem& platform_file_system();

}  // namespace startoffset
