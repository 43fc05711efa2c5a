// The system calls under the POSIX file system (platform/file_posix.cpp),
// as a table: the platform's file system uses the system's own, and tests
// build a file system over a table of their own to make the system
// misbehave (short, interrupted or empty writes, a close that fails, a full
// disk) where a real file system cannot be made to.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "platform/file.h"

namespace startoffset {

struct PosixFileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int descriptor, void* buffer, std::size_t count);
  ssize_t (*write)(int descriptor, const void* bytes, std::size_t count);
  int (*close)(int descriptor);
  int (*lstat)(const char* path, struct stat* status);
  int (*stat)(const char* path, struct stat* status);
  int (*fchmod)(int descriptor, mode_t mode);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
};

// The system's own calls.
const PosixFileCalls& system_file_calls();

// A file system over these calls; platform_file_system() is the one over
// system_file_calls(). The table must outlive the file system.
std::unique_ptr<FileSystem> make_posix_file_system(const PosixFileCalls& calls);

}  // namespace startoffset
