// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What a directory entry is, from the type its listing gives (used only by
// the POSIX platform files, and by their tests, which give the types that
// some file systems give).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace startoffset {

// Whether the entry `name` of the open directory is a directory itself (not
// a link to one), by the entry's type; a file system that gives no types
// (DT_UNKNOWN: some XFS, NFS and FUSE ones) has the entry looked at.
inline bool entry_is_directory(int directory, const char* name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_DIR;
  struct stat status {};
  return ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace startoffset
