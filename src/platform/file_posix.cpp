#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/posix_file_calls.h"

namespace startoffset {
namespace {

// Failure codes of our own beside errno's, for a directory that was removed
// while the tool had it (the current directory or the file's own).
constexpr int current_directory_removed = -1;
constexpr int directory_removed = -2;

// How many names a new file beside the target tries before giving up on
// the replacement (each taken by a file left from a killed run).
constexpr int temporary_name_attempts = 16;

// The last failure on this thread: one file system serves many threads.
thread_local int failure_code = 0;
thread_local std::string failure_directory;

std::atomic<unsigned> temporary_counter{0};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

// "dir/sub/name" -> "dir/sub/"; "name" -> "".
std::string_view directory_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// What a file being replaced needs at close: the new file's name and the
// name it takes.
struct Replacement {
  int descriptor;
  std::string temporary;
  std::string target;
  bool failed;  // a write failed: the new file is not kept
};

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(const PosixFileCalls& calls) : calls_(calls) {}

  std::optional<FileHandle> open_for_reading(const char* name) override {
    const int descriptor = open_file(name, O_RDONLY | O_CLOEXEC, 0);
    if (descriptor >= 0) return descriptor;
    if (errno != ENOENT) return fail(errno);
    const std::optional<std::string> other = name_ignoring_case(name);
    if (!other) return fail(ENOENT);
    const int found = open_file(other->c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (found >= 0) return found;
    return fail(errno);
  }

  std::optional<FileHandle> create_for_writing(const char* name) override {
    std::string target = name;
    struct stat old {};
    bool exists = calls_.lstat(name, &old) == 0;
    if (!exists) {
      if (errno != ENOENT) return fail(errno);
      // As on a system that ignores case: "STARTOFFSET.TXT" is written,
      // not a second file beside it.
      if (std::optional<std::string> other = name_ignoring_case(name)) {
        target = std::move(*other);
        exists = calls_.lstat(target.c_str(), &old) == 0;
      }
    }
    if (exists && !replaceable(old)) return open_in_place(target);

    const std::string directory(directory_part(target));
    const std::string base = target.substr(directory.size());
    const int pid = static_cast<int>(getpid());
    // Until its permission bits are set, only the owner may open the new
    // file; a new name gets the bits a plain create gives (0666 less the
    // umask).
    const mode_t create_mode = exists ? 0600 : 0666;
    for (int attempt = 0;; ++attempt) {
      std::string temporary = directory;
      temporary += '.';
      temporary += base;
      temporary += '.';
      temporary += std::to_string(pid);
      temporary += '.';
      temporary += std::to_string(temporary_counter.fetch_add(1));
      temporary += ".tmp";
      const int descriptor =
          open_file(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
      if (descriptor < 0) {
        const int error = errno;
        if (error == EEXIST && attempt + 1 < temporary_name_attempts) continue;
        // A directory the tool may not create files in, or a name too long
        // for the new file: the file itself may still take the bytes.
        if (error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG ||
            error == EEXIST) {
          return open_in_place(target);
        }
        return fail(directory_failure(directory, error));
      }
      if (exists && !take_over_attributes(descriptor, old)) {
        calls_.close(descriptor);
        calls_.unlink(temporary.c_str());
        return open_in_place(target);
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      replacements_.push_back(Replacement{descriptor, std::move(temporary), target, false});
      return descriptor;
    }
  }

  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t got = calls_.read(static_cast<int>(file), buffer, count);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      set_failure(errno);
      return -1;
    }
  }

  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    std::size_t taken = 0;
    while (taken < count) {
      const ssize_t put = calls_.write(static_cast<int>(file), bytes + taken, count - taken);
      if (put > 0) {
        taken += static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else {
        // A write that takes nothing and names no error: the device is full.
        set_failure(put < 0 ? errno : ENOSPC);
        mark_failed(static_cast<int>(file));
        break;
      }
    }
    return taken;
  }

  bool close(FileHandle file) override {
    const std::optional<Replacement> replacement = take_replacement(static_cast<int>(file));
    // Never retried: after EINTR the descriptor is already released, and a
    // second close could hit a descriptor opened in the meantime.
    const bool closed = calls_.close(static_cast<int>(file)) == 0 || errno == EINTR;
    if (!closed) set_failure(errno);
    if (!replacement) return closed;
    if (!closed || replacement->failed) {
      calls_.unlink(replacement->temporary.c_str());
      return false;
    }
    if (calls_.rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
      set_failure(directory_failure(std::string(directory_part(replacement->target)), errno));
      calls_.unlink(replacement->temporary.c_str());
      return false;
    }
    return true;
  }

  void abandon(FileHandle file) override {
    const std::optional<Replacement> replacement = take_replacement(static_cast<int>(file));
    calls_.close(static_cast<int>(file));
    if (replacement) calls_.unlink(replacement->temporary.c_str());
  }

  std::string last_error() override {
    if (failure_code == current_directory_removed) {
      return "the current directory no longer exists";
    }
    if (failure_code == directory_removed) {
      return "the directory " + failure_directory + " no longer exists";
    }
    return std::strerror(failure_code);
  }

 private:
  static std::nullopt_t fail(int error) {
    set_failure(error);
    return std::nullopt;
  }

  static void set_failure(int error) { failure_code = error; }

  int open_file(const char* name, int flags, mode_t mode) const {
    for (;;) {
      const int descriptor = calls_.open(name, flags, mode);
      if (descriptor >= 0 || errno != EINTR) return descriptor;
    }
  }

  // Emptied and written where it stands, as a plain create does.
  std::optional<FileHandle> open_in_place(const std::string& target) {
    const int descriptor =
        open_file(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    return fail(directory_failure(std::string(directory_part(target)), errno));
  }

  // Whether the file can be replaced by a rename without changing what the
  // name means: one regular file of the tool's own user that it may write.
  // (A file that may not be written stays so: the in-place open refuses.)
  // A link count of 0 is a file that a concurrent run has just replaced:
  // the name now stands for a newer one, which is replaced in turn.
  static bool replaceable(const struct stat& old) {
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1) return false;
    const uid_t user = geteuid();
    return old.st_uid == user && (user == 0 || (old.st_mode & S_IWUSR) != 0);
  }

  // Gives the new file the old one's group and permission bits; false when
  // the system refuses (a group the user is not a member of).
  bool take_over_attributes(int descriptor, const struct stat& old) const {
    if (old.st_gid != getegid() &&
        calls_.fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
      return false;
    }
    return calls_.fchmod(descriptor, old.st_mode & 07777) == 0;
  }

  // ENOENT from a file in `directory` ("" for the current one): when that
  // directory, or the current one a relative name starts from, has been
  // removed, says so; other failures pass as they are.
  int directory_failure(const std::string& directory, int error) const {
    if (error != ENOENT) return error;
    struct stat status {};
    const bool relative = directory.empty() || directory.front() != '/';
    if (relative && calls_.stat(".", &status) == 0 && status.st_nlink == 0) {
      return current_directory_removed;
    }
    if (!directory.empty() && calls_.stat(directory.c_str(), &status) == 0 &&
        status.st_nlink == 0) {
      failure_directory = directory.substr(0, directory.size() - 1);
      return directory_removed;
    }
    return error;
  }

  // The one name in the directory of `path` that equals its last part
  // ignoring ASCII case, the first in byte order of several; nothing when
  // there is none or the directory cannot be listed.
  std::optional<std::string> name_ignoring_case(std::string_view path) const {
    const std::string_view directory = directory_part(path);
    const std::string_view base = path.substr(directory.size());
    DIR* listing = calls_.opendir(directory.empty() ? "." : std::string(directory).c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = calls_.readdir(listing)) {
      const std::string_view entry_name = entry->d_name;
      if (!equal_ignoring_case(entry_name, base)) continue;
      // std::string compares bytes as unsigned char: byte order.
      if (!best || entry_name < std::string_view(*best)) best = std::string(entry_name);
    }
    calls_.closedir(listing);
    if (!best) return std::nullopt;
    return std::string(directory) + *best;
  }

  void mark_failed(int descriptor) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Replacement& replacement : replacements_) {
      if (replacement.descriptor == descriptor) replacement.failed = true;
    }
  }

  std::optional<Replacement> take_replacement(int descriptor) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found =
        std::find_if(replacements_.begin(), replacements_.end(),
                     [&](const Replacement& r) { return r.descriptor == descriptor; });
    if (found == replacements_.end()) return std::nullopt;
    Replacement replacement = std::move(*found);
    replacements_.erase(found);
    return replacement;
  }

  const PosixFileCalls& calls_;
  std::mutex mutex_;
  std::vector<Replacement> replacements_;  // the files being replaced, by descriptor
};

const PosixFileCalls system_calls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int descriptor, void* buffer, std::size_t count) {
      return ::read(descriptor, buffer, count);
    },
    [](int descriptor, const void* bytes, std::size_t count) {
      return ::write(descriptor, bytes, count);
    },
    [](int descriptor) { return ::close(descriptor); },
    [](const char* path, struct stat* status) { return ::lstat(path, status); },
    [](const char* path, struct stat* status) { return ::stat(path, status); },
    [](int descriptor, mode_t mode) { return ::fchmod(descriptor, mode); },
    [](int descriptor, uid_t owner, gid_t group) { return ::fchown(descriptor, owner, group); },
    [](const char* from, const char* to) { return std::rename(from, to); },
    [](const char* path) { return ::unlink(path); },
    [](const char* path) { return ::opendir(path); },
    [](DIR* directory) { return ::readdir(directory); },
    [](DIR* directory) { return ::closedir(directory); },
};

PosixFileSystem posix_file_system(system_calls);

}  // namespace

const PosixFileCalls& system_file_calls() { return system_calls; }

std::unique_ptr<FileSystem> make_posix_file_system(const PosixFileCalls& calls) {
  return std::make_unique<PosixFileSystem>(calls);
}

FileSystem& platform_file_system() { return posix_file_system; }

}  // namespace startoffset
