/* SPDX-FileCopyrightText: 2026 The startoffset authors */
/* SPDX-License-Identifier: MIT */

/* The floor for the tool's wall time: only the tool's I/O, nothing else.
   Opens and reads both parameter files, writes a console line, and writes
   "startoffset.txt" the way the tool replaces it whole: a new file beside
   it with the old file's permission bits, renamed over it. Built
   statically, like the tool. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  static char buffer[8192];
  static const char line[] =
      " 9.287982       143512        2107.356      295.887\r\n";
  struct stat old;
  int fd = open("fft.txt", O_RDONLY);
  if (fd >= 0) {
    (void)!read(fd, buffer, sizeof buffer);
    close(fd);
  }
  fd = open("sr.txt", O_RDONLY);
  if (fd >= 0) {
    (void)!read(fd, buffer, sizeof buffer);
    close(fd);
  }
  (void)!write(1, line, sizeof line - 1);
  const int had_old = lstat("startoffset.txt", &old) == 0;
  fd = open(".startoffset.txt.floor.tmp", O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    if (had_old) (void)!fchmod(fd, old.st_mode & 07777);
    (void)!write(fd, "295.887", 7);
    close(fd);
    (void)!rename(".startoffset.txt.floor.tmp", "startoffset.txt");
  }
  return 0;
}
