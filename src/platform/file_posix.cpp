// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <linux/openat2.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_calls.h"
#include "platform/posix_entries.h"
#include "platform/posix_error.h"
#include "platform/posix_interrupt.h"

namespace startoffset {
namespace {

SystemError error_of(int code) {
  Fault fault = Fault::other;
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      fault = Fault::missing;
      break;
    case EEXIST:
      fault = Fault::exists;
      break;
    case ELOOP:
    case EMLINK:
      fault = Fault::link;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      fault = Fault::denied;
      break;
    case EBUSY:
    case ETXTBSY:
      fault = Fault::busy;
      break;
    case ENAMETOOLONG:
      fault = Fault::name_too_long;
      break;
    case ENXIO:
      fault = Fault::no_reader;
      break;
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      fault = Fault::unsupported;
      break;
    case EINTR:
      fault = Fault::interrupted;
      break;
    default:
      break;
  }
  return {fault, code};
}

bool failed(SystemError& error) {
  error = error_of(errno);
  return false;
}

// The program's user and group do not change while it runs (it never sets
// them): the ones the system handed it at its start, with no call of its
// own, or asked for where the start did not say.
uid_t own_user() {
  errno = 0;
  const unsigned long given = getauxval(AT_EUID);
  return given != 0 || errno != ENOENT ? static_cast<uid_t>(given) : geteuid();
}

gid_t own_group() {
  errno = 0;
  const unsigned long given = getauxval(AT_EGID);
  return given != 0 || errno != ENOENT ? static_cast<gid_t>(given) : getegid();
}

FileFacts facts_of(const struct stat& status) {
  FileFacts facts;
  if (S_ISREG(status.st_mode)) {
    facts.kind = FileKind::regular;
  } else if (S_ISDIR(status.st_mode)) {
    facts.kind = FileKind::directory;
  } else if (S_ISLNK(status.st_mode)) {
    facts.kind = FileKind::link;
  } else if (S_ISFIFO(status.st_mode)) {
    facts.kind = FileKind::fifo;
  } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    facts.kind = FileKind::device;
  }
  static const uid_t user = own_user();
  facts.own = status.st_uid == user;
  facts.trusted_owner = facts.own || status.st_uid == 0;
  facts.user_is_administrator = user == 0;
  facts.links = status.st_nlink;
  facts.size = static_cast<std::uint64_t>(status.st_size);
  facts.device = static_cast<std::uint64_t>(status.st_dev);
  facts.inode = static_cast<std::uint64_t>(status.st_ino);
  facts.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  facts.mode = status.st_mode & 07777;
  facts.group = status.st_gid;
  return facts;
}

int flags_for(OpenFor purpose, bool follow) {
  int flags = O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  switch (purpose) {
    case OpenFor::reading:
      return flags | O_RDONLY | O_NONBLOCK;
    case OpenFor::writing:
      return flags | O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK;
    case OpenFor::creating_new:
    case OpenFor::creating_plain:
      return flags | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenFor::probing:
      return flags | O_WRONLY | O_NONBLOCK;
  }
  return flags;
}

// The link itself is opened (O_PATH: neither read nor followed) and both
// its facts and its path are taken from that one open, not by the name
// again.
bool read_link(DirectoryHandle directory, const char* name, FileFacts& facts, std::string& target,
               SystemError& error) {
  const int link = ::openat(static_cast<int>(directory), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return failed(error);
  struct stat status {};
  bool read = ::fstat(link, &status) == 0 || failed(error);
  if (read) facts = facts_of(status);
  target.clear();
  if (read && S_ISLNK(status.st_mode)) {
    for (std::size_t room = 256;; room *= 2) {
      target.resize(room);
      const ssize_t got = ::readlinkat(link, "", target.data(), room);
      if (got < 0) {
        read = failed(error);
        target.clear();
        break;
      }
      if (static_cast<std::size_t>(got) < room) {
        target.resize(static_cast<std::size_t>(got));
        break;
      }
    }
  }
  ::close(link);
  return read;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The root, reached by ".." from `from` until a step stays where it is,
// not by the name "/": an emulator of another system (qemu-user) takes
// that name for the root of the other system's files.
DirectoryHandle enter_root(DirectoryHandle from, SystemError& error) {
  int at = ::openat(static_cast<int>(from), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat here {};
  if (at < 0 || ::fstat(at, &here) != 0) {
    error = error_of(errno);
    if (at >= 0) ::close(at);
    return no_handle;
  }
  for (;;) {
    const int up = ::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat above {};
    if (up < 0 || ::fstat(up, &above) != 0) {
      error = error_of(errno);
      if (up >= 0) ::close(up);
      ::close(at);
      return no_handle;
    }
    ::close(at);
    at = up;
    if (same_file(above, here)) return at;
    here = above;
  }
}

// A directory on a link's way, opened as a place only (O_PATH: search
// permission is enough) and never through a link: what stands at the name
// is opened itself and looked at.
DirectoryHandle enter_directory(DirectoryHandle parent, const char* name, SystemError& error) {
  if (std::string_view(name) == "/") return enter_root(parent, error);
  const int place = ::openat(static_cast<int>(parent), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (place < 0) {
    error = error_of(errno);
    return no_handle;
  }
  struct stat status {};
  int code = 0;
  if (::fstat(place, &status) != 0) {
    code = errno;
  } else if (S_ISLNK(status.st_mode)) {
    code = ELOOP;
  } else if (!S_ISDIR(status.st_mode)) {
    code = ENOTDIR;
  }
  if (code == 0) return place;
  ::close(place);
  error = error_of(code);
  return no_handle;
}

// openat2 refuses a link on any step of the path, and a step out of
// `parent`; a kernel without it (before 5.6) says ENOSYS.
DirectoryHandle open_directory_beneath(DirectoryHandle parent, const char* path,
                                       SystemError& error) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  const long descriptor =
      ::syscall(SYS_openat2, static_cast<int>(parent), path, &how, sizeof how);
  if (descriptor < 0) {
    error = error_of(errno);
    return no_handle;
  }
  return static_cast<DirectoryHandle>(descriptor);
}

// Entries straight from the directory's descriptor, in one buffer's worth
// of records at a time: no second descriptor and no stream of its own.
bool list_opened_entries(DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                         SystemError& error) {
  const int descriptor = static_cast<int>(directory);
  alignas(8) char buffer[16384];
  bool complete = true;
  // Room for a run's directory at once (its files and a few more).
  entries.reserve(entries.size() + 8);
  for (;;) {
    const ssize_t got = ::getdents64(descriptor, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      complete = failed(error);
      break;
    }
    for (ssize_t at = 0; at < got;) {
      dirent64 entry{};
      std::memcpy(&entry, buffer + at, offsetof(dirent64, d_name));
      const char* name = buffer + at + offsetof(dirent64, d_name);
      at += entry.d_reclen;
      const std::string_view text = name;
      if (text == "." || text == "..") continue;
      entries.push_back({std::string(text), entry_is_directory(descriptor, name, entry.d_type)});
    }
  }
  // Left at its end: a directory is listed once, its entries kept by the
  // caller for every lookup that follows.
  return complete;
}

// The entries of a directory that others may be listing too: through a
// description of its own, so that two listings do not share a position.
bool list_entries(DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                  SystemError& error) {
  const int descriptor =
      ::openat(static_cast<int>(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return failed(error);
  const bool complete = list_opened_entries(descriptor, entries, error);
  ::close(descriptor);
  return complete;
}

SystemHandle open_in(DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                     SystemError& error) {
  const mode_t mode = purpose == OpenFor::creating_new ? 0600 : 0666;
  const int descriptor =
      ::openat(static_cast<int>(directory), name, flags_for(purpose, follow), mode);
  if (descriptor < 0) {
    error = error_of(errno);
    return no_handle;
  }
  // Opened without waiting for a reader; written as usual from here on
  // (a FIFO that has one takes the bytes as it reads them).
  if (purpose == OpenFor::writing) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
  return descriptor;
}

bool list_attributes(SystemHandle file, std::vector<std::string>& names, SystemError& error) {
  const int descriptor = static_cast<int>(file);
  for (;;) {
    const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || failed(error);
    if (size == 0) return true;  // none: the usual case, one call
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(descriptor, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
    if (got < 0) return failed(error);
    list.resize(static_cast<std::size_t>(got));
    for (std::size_t start = 0; start < list.size();) {
      const std::size_t end = list.find('\0', start);
      names.push_back(list.substr(start, end - start));
      start = end == std::string::npos ? list.size() : end + 1;
    }
    return true;
  }
}

bool get_attribute(SystemHandle file, const char* name, std::string& value, SystemError& error) {
  const int descriptor = static_cast<int>(file);
  for (;;) {
    const ssize_t size = ::fgetxattr(descriptor, name, nullptr, 0);
    if (size < 0) return failed(error);
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(descriptor, name, value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return failed(error);
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
}

bool fill_from_system(unsigned char* at, std::size_t count) {
  while (count > 0) {
    const ssize_t got = ::getrandom(at, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// Random bytes from the system, taken 256 at a time on each thread: a
// new file's name needs 8, and one call for every 32 names instead of one
// a name is what a run over many directories notices. The bytes are the
// system's own, each handed out once.
bool fill_random(void* bytes, std::size_t count) {
  struct Pool {
    unsigned char bytes[256];
    std::size_t used = sizeof bytes;
  };
  thread_local Pool pool;
  auto* at = static_cast<unsigned char*>(bytes);
  if (count > sizeof pool.bytes) return fill_from_system(at, count);
  if (sizeof pool.bytes - pool.used < count) {
    if (!fill_from_system(pool.bytes, sizeof pool.bytes)) return false;
    pool.used = 0;
  }
  std::memcpy(at, pool.bytes + pool.used, count);
  // What was handed out is not kept.
  std::memset(pool.bytes + pool.used, 0, count);
  pool.used += count;
  return true;
}

// Whether syncfs reports the errors of the write-back it waits for: Linux
// does so from 5.8 on; before, a failed write-back went unsaid. Asked
// only by a run that syncs whole file systems (the batch), once.
bool ask_syncfs_reports_errors() {
  struct utsname system {};
  if (::uname(&system) != 0) return false;
  const char* at = system.release;
  const char* end = at + std::strlen(at);
  int major = 0;
  int minor = 0;
  auto result = std::from_chars(at, end, major);
  if (result.ec != std::errc{} || result.ptr == end || *result.ptr != '.') return false;
  result = std::from_chars(result.ptr + 1, end, minor);
  if (result.ec != std::errc{}) return false;
  return major > 5 || (major == 5 && minor >= 8);
}

bool syncfs_reports_errors() {
  static const bool reports = ask_syncfs_reports_errors();
  return reports;
}

// The current directory has no descriptor of the program's own: one is
// opened for the call.
template <typename Call>
bool with_directory_descriptor(DirectoryHandle directory, SystemError& error, Call call) {
  if (directory != AT_FDCWD) return call(static_cast<int>(directory)) == 0 || failed(error);
  const int descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return failed(error);
  const bool done = call(descriptor) == 0 || failed(error);
  ::close(descriptor);
  return done;
}

// File system types whose syncfs writes back every file they hold and
// reports what that write-back met (linux/magic.h): the local ones a run
// meets most, and the memory ones, which have nothing to lose. Any other
// (FUSE, whose daemon syncfs does not ask; NFS, CIFS, overlays, types not
// known here) has its files synced one by one, as has every file system
// where syncfs does not report what its write-back met.
bool syncs_whole_file_system(DirectoryHandle directory) {
  if (!syncfs_reports_errors()) return false;
  struct statfs facts {};
  const int result = directory == AT_FDCWD ? ::statfs(".", &facts)
                                           : ::fstatfs(static_cast<int>(directory), &facts);
  if (result != 0) return false;
  constexpr unsigned long ext4 = 0xEF53;  // ext2, ext3 and ext4
  constexpr unsigned long xfs = 0x58465342;
  constexpr unsigned long btrfs = 0x9123683E;
  constexpr unsigned long f2fs = 0xF2F52010;
  constexpr unsigned long tmpfs = 0x01021994;
  constexpr unsigned long ramfs = 0x858458F6;
  switch (static_cast<unsigned long>(facts.f_type) & 0xFFFFFFFFUL) {
    case ext4:
    case xfs:
    case btrfs:
    case f2fs:
    case tmpfs:
    case ramfs:
      return true;
    default:
      return false;
  }
}

constexpr void fill_sync_calls(FileCalls& table) {
  // A FIFO or a terminal has nothing to keep: EINVAL says so.
  table.sync = [](SystemHandle file, SystemError& error) {
    return ::fsync(static_cast<int>(file)) == 0 || errno == EINVAL || failed(error);
  };
  table.sync_directory = [](DirectoryHandle directory, SystemError& error) {
    return with_directory_descriptor(directory, error, ::fsync);
  };
  table.sync_file_system = [](DirectoryHandle directory, SystemError& error) {
    return with_directory_descriptor(directory, error, ::syncfs);
  };
  table.syncs_whole_file_system = syncs_whole_file_system;
  // A lock of the open file description: another open of the file, in
  // this process or another, does not share it.
  table.lock_file = [](SystemHandle file, SystemError& error) {
    if (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) {
      error = {Fault::busy, errno};
      return false;
    }
    // A file system without locks (NFS without its lock service).
    if (errno == ENOLCK || errno == ENOSYS) {
      error = {Fault::unsupported, errno};
      return false;
    }
    return failed(error);
  };
}

// The directory calls, then the file calls: one table.
constexpr void fill_directory_calls(FileCalls& table) {
  table.names_ignore_case = false;
  table.current_directory = AT_FDCWD;
  table.no_space_code = ENOSPC;
  table.open_directory = [](DirectoryHandle parent, const char* name, bool follow,
                            SystemError& error) -> DirectoryHandle {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    const int descriptor = ::openat(static_cast<int>(parent), name, flags);
    if (descriptor < 0) error = error_of(errno);
    return descriptor < 0 ? no_handle : descriptor;
  };
  table.close_directory = [](DirectoryHandle directory) {
    if (directory != AT_FDCWD) ::close(static_cast<int>(directory));
  };
  table.list = list_entries;
  table.list_opened = [](DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                         SystemError& error) {
    // The current directory is not a descriptor of the program's own.
    if (directory == AT_FDCWD) return list_entries(directory, entries, error);
    return list_opened_entries(directory, entries, error);
  };
  table.status = [](DirectoryHandle directory, const char* name, FileFacts& facts,
                    SystemError& error) {
    struct stat status {};
    if (::fstatat(static_cast<int>(directory), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return failed(error);
    }
    facts = facts_of(status);
    return true;
  };
  table.read_link = read_link;
  table.enter_directory = enter_directory;
  table.open_directory_beneath = open_directory_beneath;
  table.directory_status = [](DirectoryHandle directory, FileFacts& facts, SystemError& error) {
    struct stat status {};
    const int result = directory == AT_FDCWD ? ::stat(".", &status)
                                             : ::fstat(static_cast<int>(directory), &status);
    if (result != 0) return failed(error);
    facts = facts_of(status);
    return true;
  };
  table.may_create = [](DirectoryHandle directory, SystemError& error) {
    return ::faccessat(static_cast<int>(directory), ".", W_OK | X_OK, AT_EACCESS) == 0 ||
           failed(error);
  };
  table.directory_removed = [](DirectoryHandle directory) {
    struct stat status {};
    const int result = directory == AT_FDCWD ? ::stat(".", &status)
                                             : ::fstat(static_cast<int>(directory), &status);
    return result == 0 && status.st_nlink == 0;
  };
  table.open = open_in;
}

constexpr void fill_file_calls(FileCalls& table) {
  table.handle_status = [](SystemHandle file, FileFacts& facts, SystemError& error) {
    struct stat status {};
    if (::fstat(static_cast<int>(file), &status) != 0) return failed(error);
    facts = facts_of(status);
    return true;
  };
  table.read = [](SystemHandle file, char* buffer, std::size_t count,
                  SystemError& error) -> std::ptrdiff_t {
    const ssize_t got = ::read(static_cast<int>(file), buffer, count);
    if (got < 0) error = error_of(errno);
    return got;
  };
  table.write = [](SystemHandle file, const char* bytes, std::size_t count,
                   SystemError& error) -> std::ptrdiff_t {
    for (;;) {
      const ssize_t put = ::write(static_cast<int>(file), bytes, count);
      if (put >= 0) return put;
      const int code = errno;
      // A stream opened not to block (a FIFO written in place) waits here
      // for its reader, as long as an interrupt lets it.
      if (code == EAGAIN && wait_to_write(static_cast<int>(file))) continue;
      error = error_of(code);
      return put;
    }
  };
  table.close = [](SystemHandle file, SystemError& error) {
    // Never retried: after EINTR the descriptor is already released, and a
    // second close could hit a descriptor opened in the meantime.
    return ::close(static_cast<int>(file)) == 0 || errno == EINTR || failed(error);
  };
  table.take_over_mode = [](SystemHandle file, const FileFacts& old, SystemError& error) {
    const int descriptor = static_cast<int>(file);
    static const gid_t group = own_group();
    if (old.group != group && ::fchown(descriptor, static_cast<uid_t>(-1), old.group) != 0) {
      return failed(error);
    }
    return ::fchmod(descriptor, old.mode) == 0 || failed(error);
  };
  table.list_attributes = list_attributes;
  table.get_attribute = get_attribute;
  table.set_attribute = [](SystemHandle file, const char* name, const std::string& value,
                           SystemError& error) {
    return ::fsetxattr(static_cast<int>(file), name, value.data(), value.size(), 0) == 0 ||
           failed(error);
  };
  table.rename = [](DirectoryHandle directory, const char* from, const char* to,
                    SystemError& error) {
    const int descriptor = static_cast<int>(directory);
    return ::renameat(descriptor, from, descriptor, to) == 0 || failed(error);
  };
  table.replace = nullptr;  // a rename keeps what a replacement keeps
  table.remove = [](DirectoryHandle directory, const char* name, SystemError& error) {
    return ::unlinkat(static_cast<int>(directory), name, 0) == 0 || failed(error);
  };
  table.random = fill_random;
  table.error_text = error_text;
  table.join_name = [](const std::string& path, const std::string& name) {
    if (path.empty()) return name;
    if (path.back() == '/') return path + name;
    return path + '/' + name;
  };
}

// Filled in when the program is built: no work at its start.
constinit const FileCalls calls = [] {
  FileCalls table;
  fill_directory_calls(table);
  fill_file_calls(table);
  fill_sync_calls(table);
  return table;
}();

}  // namespace

const FileCalls& system_file_calls() { return calls; }

}  // namespace startoffset
