/* The least a run can do: the same file work as the generator, in static C, for comparison. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  char control[118], quote[64], bulletin[1200];
  struct stat st;
  int fd = open("Quote.ctl", O_RDONLY);
  if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, control, sizeof control, 0) < 0) return 1;
  close(fd);
  fd = open("Quote.dat", O_RDONLY);
  if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, quote, sizeof quote, 0) < 0) return 1;
  close(fd);
  fd = open("WELCOME4.ANS", O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return 1;
  close(fd);
  memset(bulletin, 'x', sizeof bulletin);
  char name[] = "./.floor-XXXXXX";
  fd = mkstemp(name);
  if (fd < 0 || write(fd, bulletin, sizeof bulletin) != (ssize_t)sizeof bulletin || fsync(fd) != 0 ||
      fchmod(fd, 0644) != 0 || close(fd) != 0 || rename(name, "WELCOME4.ANS") != 0) {
    unlink(name);
    return 1;
  }
  return 0;
}
