// The directories of one batch, in the order of their rows: the arguments
// in their order, or under --recursive each argument as a root and below it
// every directory that holds a parameter file, in byte order of the paths.
// Directories are found one at a time as they are asked for, so that the
// walk holds only the entries of the directories along its way, not the
// whole tree.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "platform/directory_list.h"

namespace startoffset {

struct WorkItem {
  std::string directory;  // as given, or the root joined with the path below it
  // Set when the directory cannot be read: the system's reason.
  std::optional<std::string> problem;
};

// The file system as the walk sees it (the platform's, or a test's fake).
struct DirectoryAccess {
  std::function<DirectoryListing(const std::string& path)> list = list_directory;
  std::function<std::optional<std::string>(const std::string& path)> problem = directory_problem;
};

// True for the names of the parameter files, ignoring ASCII case, as the
// run opens them: "fft.txt", "SR.TXT".
bool is_parameter_file_name(std::string_view name);

// `root` joined with the path `below` it ("" for the root itself).
std::string join_path(const std::string& root, const std::string& below);

class DirectorySource {
 public:
  DirectorySource(std::vector<std::string> arguments, bool recursive, DirectoryAccess access);

  // The next directory, or nothing at the end.
  std::optional<WorkItem> next();

  // How many directories there are in all, once that is known: at once
  // for a list of directories, at the end of the walk under --recursive.
  std::optional<std::size_t> total() const;

 private:
  std::optional<WorkItem> next_in_tree();

  std::vector<std::string> arguments_;
  bool recursive_;
  DirectoryAccess access_;
  std::size_t next_argument_ = 0;
  std::size_t given_ = 0;
  // Paths below the current root still to be listed, smallest first. A
  // path's entries are all greater than the path itself, so that taking
  // the smallest each time gives every path in byte order.
  std::priority_queue<std::string, std::vector<std::string>, std::greater<>> pending_;
  bool in_root_ = false;
};

}  // namespace startoffset
