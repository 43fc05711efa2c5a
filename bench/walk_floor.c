/* SPDX-FileCopyrightText: 2026 The startoffset authors */
/* SPDX-License-Identifier: MIT */

/* The floor for startoffset-batch --recursive: a walk of the tree that does
   only what the walk needs, and in each directory that holds fft.txt or
   sr.txt (in any case) the same I/O as the two phases of
   bench/durable_floor.c, or with --no-sync as bench/batch_floor.c, and
   nothing else.
     walk_floor [--no-sync] THREADS ROOT
   A directory is opened (openat, below its parent's handle, no link
   followed) and listed (getdents64) once, by the thread that runs it; the
   handle serves its files and its children, and is closed once its own
   work is done and the last of its children has been opened (the threads
   share one table of files, so a parent's handle serves any of them).
   Waiting directories are a shared stack of (parent, name). Work first:
   a thread goes on into the first subdirectory it found and pushes only
   the others, so that a chain stays on one thread and the others take
   from the stack when they have nothing.
   The durable work: a thread reads the files and writes the new file of
   each of its directories, holding up to 64 of them; then one syncfs, the
   renames, one more syncfs (also when it finds the stack empty, so that
   no block waits on an idle thread). With --no-sync each new file is
   renamed over startoffset.txt at once. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "directory_list.h"

enum { block_size = 64, listing_size = 32768 };

/* A directory found by the walk: its name inside its parent and, once
   opened, its handle, held as long as the directory or a child of it that
   has yet to be opened needs it. */
struct node {
  struct node* parent;
  int fd;
  atomic_int holders;
  char name[];
};

static struct node** stack;
static size_t stack_size;
static size_t stack_room;
static size_t busy;    /* threads at work on a directory taken from the stack */
static size_t waiting; /* threads waiting for the stack to fill */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t work_waiting = PTHREAD_COND_INITIALIZER;
static int no_sync;

static struct node* new_node(struct node* parent, const char* name, size_t length) {
  struct node* node = malloc(sizeof *node + length + 1);
  node->parent = parent;
  node->fd = -1;
  atomic_init(&node->holders, 1);
  memcpy(node->name, name, length + 1);
  return node;
}

static void release(struct node* node) {
  if (atomic_fetch_sub(&node->holders, 1) != 1) return;
  if (node->fd >= 0) close(node->fd);
  free(node);
}

struct thread {
  char temporary[64];
  struct node** found; /* a listing's subdirectories after the first */
  size_t found_count;
  size_t found_room;
  char listing[listing_size];
  struct node* block[block_size];
  size_t blocked;
};

static void read_file(int directory, const char* name) {
  char buffer[8192];
  const int fd = openat(directory, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
}

/* The durable work's second phase for the thread's held directories. */
static void flush(struct thread* self) {
  if (self->blocked == 0) return;
  (void)!syncfs(self->block[0]->fd);
  for (size_t k = 0; k < self->blocked; ++k)
    (void)!renameat(self->block[k]->fd, self->temporary, self->block[k]->fd, "startoffset.txt");
  (void)!syncfs(self->block[0]->fd);
  for (size_t k = 0; k < self->blocked; ++k) release(self->block[k]);
  self->blocked = 0;
}

/* Reads the files and writes the new one beside "startoffset.txt", with
   the old one's bits; renames it over the old one at once with --no-sync,
   else holds the directory for the block's syncs. */
static void run_directory(struct thread* self, struct node* directory) {
  read_file(directory->fd, "fft.txt");
  read_file(directory->fd, "sr.txt");
  struct stat old;
  const int had_old = fstatat(directory->fd, "startoffset.txt", &old, AT_SYMLINK_NOFOLLOW) == 0;
  const int fd = openat(directory->fd, self->temporary,
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (had_old) (void)!fchmod(fd, old.st_mode & 07777);
  (void)!write(fd, "295.887", 7);
  close(fd);
  if (no_sync) {
    (void)!renameat(directory->fd, self->temporary, directory->fd, "startoffset.txt");
    return;
  }
  atomic_fetch_add(&directory->holders, 1);
  self->block[self->blocked++] = directory;
  if (self->blocked == block_size) flush(self);
}

static int is_directory(int parent, const struct dirent64* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat status;
  return fstatat(parent, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

/* Pushes the subdirectories the thread found after the first, all under
   one lock, and wakes the threads waiting for them. */
static void push_found(struct thread* self) {
  pthread_mutex_lock(&lock);
  if (stack_size + self->found_count > stack_room) {
    stack_room = (stack_size + self->found_count) * 2;
    stack = realloc(stack, stack_room * sizeof *stack);
  }
  memcpy(stack + stack_size, self->found, self->found_count * sizeof *stack);
  stack_size += self->found_count;
  const int wake = waiting > 0;
  pthread_mutex_unlock(&lock);
  if (wake) pthread_cond_broadcast(&work_waiting);
  self->found_count = 0;
}

/* Opens and lists the directory, runs it when it holds the files, and goes
   on into its first subdirectory, pushing the others, until one has none. */
static void walk(struct thread* self, struct node* directory) {
  while (directory != NULL) {
    /* A root given may be a link; nothing below it is followed. */
    const int follow = directory->parent->fd == AT_FDCWD ? 0 : O_NOFOLLOW;
    directory->fd =
        openat(directory->parent->fd, directory->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
    release(directory->parent);
    directory->parent = NULL;
    if (directory->fd < 0) {
      release(directory);
      return;
    }
    struct node* first = NULL;
    int files = 0;
    long got;
    while ((got = syscall(SYS_getdents64, directory->fd, self->listing, listing_size)) > 0) {
      for (long at = 0; at < got;) {
        const struct dirent64* entry = (const struct dirent64*)(self->listing + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (!is_directory(directory->fd, entry)) {
          files |= strcasecmp(name, "fft.txt") == 0 || strcasecmp(name, "sr.txt") == 0;
          continue;
        }
        struct node* child = new_node(directory, name, strlen(name));
        atomic_fetch_add(&directory->holders, 1);
        if (first == NULL) {
          first = child;
          continue;
        }
        if (self->found_count == self->found_room) {
          self->found_room = self->found_room * 2 + 64;
          self->found = realloc(self->found, self->found_room * sizeof *self->found);
        }
        self->found[self->found_count++] = child;
      }
    }
    if (self->found_count > 0) push_found(self);
    if (files) run_directory(self, directory);
    release(directory);
    directory = first;
  }
}

static void* work(void* argument) {
  struct thread* self = calloc(1, sizeof *self);
  snprintf(self->temporary, sizeof self->temporary, ".startoffset.txt.floor.%lu.tmp",
           (unsigned long)(size_t)argument);
  pthread_mutex_lock(&lock);
  for (;;) {
    if (stack_size == 0 && self->blocked > 0) {
      pthread_mutex_unlock(&lock);
      flush(self);
      pthread_mutex_lock(&lock);
      continue;
    }
    if (stack_size == 0 && busy == 0) break;
    if (stack_size == 0) {
      ++waiting;
      pthread_cond_wait(&work_waiting, &lock);
      --waiting;
      continue;
    }
    struct node* directory = stack[--stack_size];
    ++busy;
    pthread_mutex_unlock(&lock);
    walk(self, directory);
    pthread_mutex_lock(&lock);
    --busy;
  }
  const int wake = waiting > 0;
  pthread_mutex_unlock(&lock);
  if (wake) pthread_cond_broadcast(&work_waiting);
  free(self->found);
  free(self);
  return NULL;
}

int main(int argc, char** argv) {
  no_sync = argc > 1 && strcmp(argv[1], "--no-sync") == 0;
  if (argc != 3 + no_sync) {
    fprintf(stderr, "usage: walk_floor [--no-sync] THREADS ROOT\n");
    return 2;
  }
  const char* root = argv[2 + no_sync];
  /* The root is opened by its path, below the current directory. */
  struct node* above = new_node(NULL, "", 0);
  above->fd = AT_FDCWD;
  atomic_init(&above->holders, 2);
  stack = malloc(64 * sizeof *stack);
  stack_room = 64;
  stack[stack_size++] = new_node(above, root, strlen(root));
  atomic_fetch_add(&above->holders, 1);
  return run_threads(argv[1 + no_sync], work);
}
