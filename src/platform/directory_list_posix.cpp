/*
 * Lists a directory in one readdir pass and tests paths with stat; a failed open, read or stat
 * comes back as errno's text.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/directory_list.h"

namespace startoffset {
namespace {

std::string reason(int error) { return std::generic_category().message(error); }

}  // namespace

DirectoryListing list_directory(const std::string& path) {
  DirectoryListing listing;
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) {
    listing.problem = reason(errno);
    return listing;
  }
  const int fd = dirfd(directory);
  for (;;) {
    // readdir returns null both at the end and on failure, and only a failure sets errno; entries
    // read before one stay in the listing.
    errno = 0;
    const dirent* entry = readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) listing.problem = reason(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_directory = false;
#ifdef _DIRENT_HAVE_D_TYPE
    // A symbolic link has type DT_LNK, so one to a directory gives false.
    if (entry->d_type != DT_UNKNOWN) {
      is_directory = entry->d_type == DT_DIR;
    } else
#endif
    {
      // Looked up relative to the open directory; an entry removed meanwhile counts as no
      // directory.
      struct stat status {};
      is_directory =
          fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }
    listing.entries.push_back({std::string(name), is_directory});
  }
  closedir(directory);
  return listing;
}

std::optional<std::string> directory_problem(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return reason(errno);
  // stat succeeded, so errno holds no reason here.
  if (!S_ISDIR(status.st_mode)) return reason(ENOTDIR);
  return std::nullopt;
}

bool ends_in_separator(std::string_view path) { return !path.empty() && path.back() == '/'; }

}  // namespace startoffset
