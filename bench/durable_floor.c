/* SPDX-FileCopyrightText: 2026 The startoffset authors */
/* SPDX-License-Identifier: MIT */

/* The floors for a durable replacement of startoffset.txt: the same I/O
   as bench/io_floor.c and bench/batch_floor.c, with the syncs that make
   the new file survive a power loss, and nothing else.
     durable_floor            in the current directory, as the tool: reads
                              fft.txt and sr.txt, writes a console line,
                              writes the new file, fsync, rename, fsync of
                              the directory.
     durable_floor THREADS LIST
                              for each directory of the list (one a line),
                              two phases a block of 64 directories: each
                              thread reads the files and writes the new
                              files of its block, one syncfs, the renames,
                              one more syncfs. Threads take blocks in order
                              from one shared counter.
   Built statically for the first use, like the tool. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directory_list.h"

enum { block_size = 64 };

static char** directories;
static size_t directory_count;
static atomic_size_t next_block;

static void read_file(const char* path) {
  char buffer[8192];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
}

/* The new file beside "startoffset.txt", with the old one's bits. */
static int write_new(const char* temporary, const char* target) {
  struct stat old;
  const int had_old = lstat(target, &old) == 0;
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (had_old) (void)!fchmod(fd, old.st_mode & 07777);
  (void)!write(fd, "295.887", 7);
  return fd;
}

static int one_directory(void) {
  static const char line[] = " 9.287982       143512        2107.356      295.887\r\n";
  read_file("fft.txt");
  read_file("sr.txt");
  (void)!write(1, line, sizeof line - 1);
  const int fd = write_new(".startoffset.txt.floor.tmp", "startoffset.txt");
  if (fd < 0) return 1;
  (void)!fsync(fd);
  close(fd);
  (void)!rename(".startoffset.txt.floor.tmp", "startoffset.txt");
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  (void)!fsync(directory);
  close(directory);
  return 0;
}

static void* work(void* argument) {
  const unsigned long thread = (unsigned long)(size_t)argument;
  static _Thread_local char temporaries[block_size][4096];
  static _Thread_local char targets[block_size][4096];
  char path[4096];
  for (;;) {
    const size_t first = atomic_fetch_add(&next_block, 1) * block_size;
    if (first >= directory_count) return NULL;
    const size_t count =
        directory_count - first < block_size ? directory_count - first : block_size;
    for (size_t k = 0; k < count; ++k) {
      const char* directory = directories[first + k];
      snprintf(path, sizeof path, "%s/fft.txt", directory);
      read_file(path);
      snprintf(path, sizeof path, "%s/sr.txt", directory);
      read_file(path);
      snprintf(temporaries[k], sizeof temporaries[k], "%s/.startoffset.txt.floor.%lu.tmp",
               directory, thread);
      snprintf(targets[k], sizeof targets[k], "%s/startoffset.txt", directory);
      const int fd = write_new(temporaries[k], targets[k]);
      if (fd >= 0) close(fd);
    }
    const int any = open(directories[first], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    (void)!syncfs(any);
    for (size_t k = 0; k < count; ++k) (void)!rename(temporaries[k], targets[k]);
    (void)!syncfs(any);
    close(any);
  }
}

int main(int argc, char** argv) {
  if (argc == 1) return one_directory();
  if (argc != 3) {
    fprintf(stderr, "usage: durable_floor [THREADS LIST]\n");
    return 2;
  }
  directories = read_directory_list(argv[2], &directory_count);
  return directories == NULL ? 2 : run_threads(argv[1], work);
}
