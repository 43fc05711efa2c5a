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
  const long threads = strtol(argv[1], NULL, 10);
  FILE* list = fopen(argv[2], "r");
  if (threads < 1 || list == NULL) return 2;
  size_t room = 1024;
  directories = malloc(room * sizeof *directories);
  char* line = NULL;
  size_t line_room = 0;
  ssize_t length;
  while ((length = getline(&line, &line_room, list)) > 0) {
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    if (directory_count == room) directories = realloc(directories, (room *= 2) * sizeof *directories);
    directories[directory_count++] = strdup(line);
  }
  fclose(list);
  pthread_t* pool = malloc((size_t)threads * sizeof *pool);
  for (long t = 0; t < threads; ++t) pthread_create(&pool[t], NULL, work, (void*)(size_t)t);
  for (long t = 0; t < threads; ++t) pthread_join(pool[t], NULL);
  return 0;
}
