// Directories as the operating system lists them, names as bytes (no
// character-set conversion), for the batch program's walk over a tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace startoffset {

struct DirectoryEntry {
  std::string name;
  // A directory itself, not a symbolic link (or junction) to one.
  bool is_directory = false;
};

// The entries of the directory at `path`, without "." and "..", in the
// system's order; the system's reason when it cannot be read.
struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  std::optional<std::string> problem;
};
DirectoryListing list_directory(const std::string& path);

// Nothing when `path` names a directory (following symbolic links); else
// the system's reason, e.g. "No such file or directory".
std::optional<std::string> directory_problem(const std::string& path);

// True when a name appended to `path` needs no separator first: the path
// ends in one (or, on Windows, names a drive: "C:").
bool ends_in_separator(std::string_view path);

}  // namespace startoffset
