/* The floor for the tool's wall time: only the tool's I/O, nothing else.
   Opens and reads both parameter files, writes a console line and
   "startoffset.txt". Built statically, like the tool. */
#include <fcntl.h>
#include <unistd.h>

int main(void) {
  static char buffer[8192];
  static const char line[] =
      " 9.287982       143512        2107.356      295.887\r\n";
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
  fd = open("startoffset.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd >= 0) {
    (void)!write(fd, "295.887", 7);
    close(fd);
  }
  return 0;
}
