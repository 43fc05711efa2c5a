// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A FUSE pass-through of a folder that writes a line to a log for each
// fsync and fsyncdir request it gets ("fsync /d0/startoffset.txt"), and
// fails them with EIO while the folder holds a file named ".fail-fsync":
// what the batch's syncs reach on a FUSE file system, whose daemon syncfs
// never asks.
//   counting_fuse FOLDER LOG MOUNTPOINT [FUSE OPTIONS...]
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Handlers that take a path resolve it relative to this descriptor, so main has to open it before
// fuse_main starts. Held open, it goes on naming the same folder even if the mount covers the
// folder's own path.
static int folder = -1;
// Opened with O_APPEND, so each line lands at the end of the log whichever thread writes it.
static int log_file = -1;

// The path inside the folder: "/" is the folder itself.
static const char* inside(const char* path) { return path[1] != '\0' ? path + 1 : "."; }

// Turns the -1 and errno of a system call into the negative error number FUSE expects. Zero and
// byte counts pass unchanged, so read_file and write_file can use it too.
static int result(int value) { return value < 0 ? -errno : value; }

// Counted; failed while ".fail-fsync" stands in the folder.
static int count_sync(const char* what, const char* path) {
  char line[4200];
  const int length = snprintf(line, sizeof line, "%s %s\n", what, path);
  // The line goes out in one write, so lines of concurrent requests do not mix. "fsync
  // /d0/startoffset.txt" with its line end makes 26 bytes; the terminating null is not in the
  // count. A failed write fails the sync, so a request that could not be logged does not pass as
  // done.
  if (length > 0 && write(log_file, line, (size_t)length) < 0) return -EIO;
  struct stat status;
  // Looked up on each request, so failures can be switched on and off while mounted. The line is
  // already written by now: a sync that is made to fail is still counted.
  return fstatat(folder, ".fail-fsync", &status, AT_SYMLINK_NOFOLLOW) == 0 ? -EIO : 0;
}

static void* init(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  // Without this libfuse makes up its own inode numbers; with it, two hard links to one file show
  // the same number.
  config->use_ino = 1;
  // Otherwise libfuse renames a file removed while open to a hidden name, and that extra name
  // would show up in the folder.
  config->hard_remove = 1;
  // With the three timeouts at zero the kernel does not rely on remembered names or attributes, so
  // a change made directly in the folder shows at the next lookup.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return NULL;
}

static int get_attributes(const char* path, struct stat* status, struct fuse_file_info* file) {
  // An open handle is asked directly, which still works after the file's name is gone.
  if (file != NULL) return result(fstat((int)file->fh, status));
  return result(fstatat(folder, inside(path), status, AT_SYMLINK_NOFOLLOW));
}

static int read_link(const char* path, char* buffer, size_t size) {
  // readlinkat adds no terminator, so one byte is kept back for it: with a size of 4, at most 3
  // bytes are read and the null goes no further than buffer[3].
  const ssize_t got = readlinkat(folder, inside(path), buffer, size - 1);
  if (got < 0) return -errno;
  buffer[got] = '\0';
  return 0;
}

static int make_directory(const char* path, mode_t mode) {
  return result(mkdirat(folder, inside(path), mode));
}
static int remove_file(const char* path) { return result(unlinkat(folder, inside(path), 0)); }
static int remove_directory(const char* path) {
  return result(unlinkat(folder, inside(path), AT_REMOVEDIR));
}
static int make_link(const char* target, const char* path) {
  // The target is stored as given, without inside(): it is the link's text, not a path of this
  // mount.
  return result(symlinkat(target, folder, inside(path)));
}
static int hard_link(const char* from, const char* to) {
  return result(linkat(folder, inside(from), folder, inside(to), 0));
}

static int rename_file(const char* from, const char* to, unsigned int flags) {
  // renameat takes no flags. Refusing them keeps a request such as "do not replace" from being
  // carried out as a plain, replacing rename.
  if (flags != 0) return -EINVAL;
  return result(renameat(folder, inside(from), folder, inside(to)));
}

static int change_mode(const char* path, mode_t mode, struct fuse_file_info* file) {
  if (file != NULL) return result(fchmod((int)file->fh, mode));
  return result(fchmodat(folder, inside(path), mode, 0));
}

static int change_owner(const char* path, uid_t user, gid_t group, struct fuse_file_info* file) {
  if (file != NULL) return result(fchown((int)file->fh, user, group));
  return result(fchownat(folder, inside(path), user, group, AT_SYMLINK_NOFOLLOW));
}

static int truncate_file(const char* path, off_t size, struct fuse_file_info* file) {
  if (file != NULL) return result(ftruncate((int)file->fh, size));
  const int descriptor = openat(folder, inside(path), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return -errno;
  // The error number is taken here, before close can change errno.
  const int done = result(ftruncate(descriptor, size));
  close(descriptor);
  return done;
}

static int set_times(const char* path, const struct timespec times[2],
                     struct fuse_file_info* file) {
  if (file != NULL) return result(futimens((int)file->fh, times));
  return result(utimensat(folder, inside(path), times, AT_SYMLINK_NOFOLLOW));
}

static int open_file(const char* path, struct fuse_file_info* file) {
  const int descriptor = openat(folder, inside(path), file->flags | O_CLOEXEC);
  if (descriptor < 0) return -errno;
  // The descriptor travels in fh to the later calls on this open file, until release_file closes
  // it.
  file->fh = (uint64_t)descriptor;
  return 0;
}

static int create_file(const char* path, mode_t mode, struct fuse_file_info* file) {
  const int descriptor = openat(folder, inside(path), file->flags | O_CREAT | O_CLOEXEC, mode);
  if (descriptor < 0) return -errno;
  file->fh = (uint64_t)descriptor;
  return 0;
}

static int read_file(const char* path, char* buffer, size_t size, off_t offset,
                     struct fuse_file_info* file) {
  (void)path;
  // The offset comes with each request, so reads on one handle share no file position.
  return result((int)pread((int)file->fh, buffer, size, offset));
}

static int write_file(const char* path, const char* buffer, size_t size, off_t offset,
                      struct fuse_file_info* file) {
  (void)path;
  return result((int)pwrite((int)file->fh, buffer, size, offset));
}

static int file_system_facts(const char* path, struct statvfs* facts) {
  (void)path;
  return result(fstatvfs(folder, facts));
}

// Called when a descriptor is closed, which is not a sync, so nothing is logged. Nothing waits to
// be written either: write_file passes its data on at once.
static int flush_file(const char* path, struct fuse_file_info* file) {
  (void)path;
  (void)file;
  return 0;
}

static int release_file(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}

// Logs first, then syncs the real file only if count_sync lets it. An fdatasync is logged as
// "fsync" as well, so the log does not tell the two apart.
static int sync_file(const char* path, int data_only, struct fuse_file_info* file) {
  const int counted = count_sync("fsync", path);
  if (counted != 0) return counted;
  return result(data_only ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

static int open_directory(const char* path, struct fuse_file_info* file) {
  const int descriptor = openat(folder, inside(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return -errno;
  // On success the stream owns the descriptor, and closedir in release_directory closes both.
  DIR* stream = fdopendir(descriptor);
  if (stream == NULL) {
    close(descriptor);
    return -errno;
  }
  file->fh = (uint64_t)(uintptr_t)stream;
  return 0;
}

static int read_directory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                          struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)path;
  (void)offset;
  (void)flags;
  DIR* stream = (DIR*)(uintptr_t)file->fh;
  // Each call lists the whole directory from its start, so a handle that was read before has to be
  // rewound.
  rewinddir(stream);
  for (struct dirent* entry; (entry = readdir(stream)) != NULL;) {
    struct stat status;
    memset(&status, 0, sizeof status);
    status.st_ino = entry->d_ino;
    // Moves the entry type to the file type bits of a mode: DT_DIR, 4, becomes 4 << 12, which is
    // S_IFDIR. The permission bits stay zero.
    status.st_mode = (mode_t)DTTOIF(entry->d_type);
    // The offset of 0 tells libfuse to collect the full listing and hand it out in parts itself. A
    // nonzero return means it can take no more.
    if (fill(buffer, entry->d_name, &status, 0, 0) != 0) break;
  }
  return 0;
}

static int release_directory(const char* path, struct fuse_file_info* file) {
  (void)path;
  closedir((DIR*)(uintptr_t)file->fh);
  return 0;
}

static int sync_directory(const char* path, int data_only, struct fuse_file_info* file) {
  (void)data_only;
  const int counted = count_sync("fsyncdir", path);
  if (counted != 0) return counted;
  // A directory gets a full fsync even when only its data was asked for.
  return result(fsync(dirfd((DIR*)(uintptr_t)file->fh)));
}

static int may_access(const char* path, int mask) {
  // AT_EACCESS checks with this process's effective ids, the ones its own opens are judged by.
  return result(faccessat(folder, inside(path), mask, AT_EACCESS));
}

// No extended attributes: none to keep on a replacement.
static int list_attributes(const char* path, char* list, size_t size) {
  (void)path;
  (void)list;
  (void)size;
  return 0;
}
static int get_attribute(const char* path, const char* name, char* value, size_t size) {
  (void)path;
  (void)name;
  (void)value;
  (void)size;
  // Says the attribute is not set, in line with the empty list from list_attributes.
  return -ENODATA;
}

static const struct fuse_operations operations = {
    .init = init,
    .getattr = get_attributes,
    .readlink = read_link,
    .mkdir = make_directory,
    .unlink = remove_file,
    .rmdir = remove_directory,
    .symlink = make_link,
    .rename = rename_file,
    .link = hard_link,
    .chmod = change_mode,
    .chown = change_owner,
    .truncate = truncate_file,
    .open = open_file,
    .read = read_file,
    .write = write_file,
    .statfs = file_system_facts,
    .flush = flush_file,
    .release = release_file,
    .fsync = sync_file,
    .getxattr = get_attribute,
    .listxattr = list_attributes,
    .opendir = open_directory,
    .readdir = read_directory,
    .releasedir = release_directory,
    .fsyncdir = sync_directory,
    .access = may_access,
    .create = create_file,
    .utimens = set_times,
};

int main(int argc, char* argv[]) {
  if (argc < 4) {
    fprintf(stderr, "usage: counting_fuse FOLDER LOG MOUNTPOINT [FUSE OPTIONS...]\n");
    return 2;
  }
  folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  log_file = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (folder < 0 || log_file < 0) {
    perror("counting_fuse");
    return 1;
  }
  // libfuse expects a program name first, so it is put over LOG, which is already open. From
  // "counting_fuse F L M -f", argc 5, libfuse gets the 3 arguments "counting_fuse M -f".
  argv[2] = argv[0];
  return fuse_main(argc - 2, argv + 2, &operations, NULL);
}
