/* SPDX-FileCopyrightText: 2026 The startoffset authors */
/* SPDX-License-Identifier: MIT */

/* The floor for startoffset-batch's wall time: only its I/O per directory,
   on the same number of threads, and nothing else. For each directory of a
   list (one a line): reads fft.txt and sr.txt, and replaces
   startoffset.txt the way the batch does: a new file beside it with the
   old file's permission bits, renamed over it. Threads take the
   directories in order from one shared counter.
   usage: batch_floor THREADS LIST */
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directory_list.h"

static char** directories;
static size_t directory_count;
static atomic_size_t next_directory;

static void read_file(const char* directory, const char* name) {
  char path[4096];
  char buffer[8192];
  snprintf(path, sizeof path, "%s/%s", directory, name);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
}

static void* work(void* argument) {
  const unsigned long thread = (unsigned long)(size_t)argument;
  char temporary[4096];
  char target[4096];
  for (;;) {
    const size_t i = atomic_fetch_add(&next_directory, 1);
    if (i >= directory_count) return NULL;
    const char* directory = directories[i];
    read_file(directory, "fft.txt");
    read_file(directory, "sr.txt");
    snprintf(temporary, sizeof temporary, "%s/.startoffset.txt.floor.%lu.tmp", directory, thread);
    snprintf(target, sizeof target, "%s/startoffset.txt", directory);
    struct stat old;
    const int had_old = lstat(target, &old) == 0;
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    if (had_old) (void)!fchmod(fd, old.st_mode & 07777);
    (void)!write(fd, "295.887", 7);
    close(fd);
    (void)!rename(temporary, target);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: batch_floor THREADS LIST\n");
    return 2;
  }
  directories = read_directory_list(argv[2], &directory_count);
  return directories == NULL ? 2 : run_threads(argv[1], work);
}
