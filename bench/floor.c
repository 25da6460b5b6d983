/* The least a run can do: the same file work as the generator, in static C, for comparison. Its
 * walk is the one a run must make: the directory listed once for the names' letter case, each
 * input opened without following a link and looked at through its descriptor, the bulletin
 * opened as it is (never made) and then replaced through a temporary file in the directory,
 * opened once. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int read_input(int dir, const char* name, char* out, size_t size, off_t at) {
  struct stat st;
  int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, out, size, at) >= 0;
  close(fd);
  return ok ? 0 : -1;
}

int main(void) {
  char control[118], quote[64], bulletin[1200];
  DIR* listing = opendir(".");
  if (listing == NULL) return 1;
  while (readdir(listing) != NULL) {
  }
  closedir(listing);
  int dir = open(".", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return 1;
  if (read_input(dir, "Quote.ctl", control, sizeof control, 0) != 0 ||
      read_input(dir, "Quote.dat", quote, sizeof quote, 0) != 0) {
    return 1;
  }
  int fd = openat(dir, "WELCOME4.ANS", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) close(fd);
  memset(bulletin, 'x', sizeof bulletin);
  const char* name = ".floor-tmp";
  fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 || write(fd, bulletin, sizeof bulletin) != (ssize_t)sizeof bulletin || fsync(fd) != 0 ||
      close(fd) != 0 || renameat(dir, name, dir, "WELCOME4.ANS") != 0) {
    unlinkat(dir, name, 0);
    return 1;
  }
  close(dir);
  return 0;
}
