/* SPDX-FileCopyrightText: 2026 The startoffset authors */
/* SPDX-License-Identifier: MIT */

/* The floors' list of directories (one a line, read whole) and their
   threads. */
#pragma once

#include <pthread.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

/* The directories listed in the file at `path`, their number in `count`;
   NULL when the file cannot be opened. */
static inline char** read_directory_list(const char* path, size_t* count) {
  FILE* list = fopen(path, "r");
  if (list == NULL) return NULL;
  size_t room = 1024;
  char** directories = malloc(room * sizeof *directories);
  char* line = NULL;
  size_t line_room = 0;
  ssize_t length;
  *count = 0;
  while ((length = getline(&line, &line_room, list)) > 0) {
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    if (*count == room) directories = realloc(directories, (room *= 2) * sizeof *directories);
    directories[(*count)++] = strdup(line);
  }
  free(line);
  fclose(list);
  return directories;
}

/* Runs `work` on as many threads as the text `count` says, each given its
   number, and waits for them: 0, or 2 for a count that is not one. */
static inline int run_threads(const char* count, void* (*work)(void*)) {
  const long threads = strtol(count, NULL, 10);
  if (threads < 1) return 2;
  pthread_t* pool = malloc((size_t)threads * sizeof *pool);
  for (long t = 0; t < threads; ++t) pthread_create(&pool[t], NULL, work, (void*)(size_t)t);
  for (long t = 0; t < threads; ++t) pthread_join(pool[t], NULL);
  free(pool);
  return 0;
}
