/* The least a run can do: the same file work as the generator, in static C, for comparison. Its
 * walk is the one a run must make: each input opened in the current directory without following
 * a link and looked at through its descriptor, the bulletin looked at where it is (a link or a
 * file?) and asked whether it may be written (never opened, never made), and then replaced
 * through a temporary file beside it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int read_input(const char* name, char* out, size_t size, off_t at) {
  struct stat st;
  int fd = openat(AT_FDCWD, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, out, size, at) >= 0;
  close(fd);
  return ok ? 0 : -1;
}

int main(void) {
  char control[118], quote[64], bulletin[1200];
  if (read_input("Quote.ctl", control, sizeof control, 0) != 0 ||
      read_input("Quote.dat", quote, sizeof quote, 0) != 0) {
    return 1;
  }
  struct stat there;
  if (fstatat(AT_FDCWD, "WELCOME4.ANS", &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(there.st_mode) &&
      faccessat(AT_FDCWD, "WELCOME4.ANS", W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return 1;
  }
  memset(bulletin, 'x', sizeof bulletin);
  const char* name = ".floor-tmp";
  int fd = openat(AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 || write(fd, bulletin, sizeof bulletin) != (ssize_t)sizeof bulletin ||
      fsync(fd) != 0 || close(fd) != 0 || renameat(AT_FDCWD, name, AT_FDCWD, "WELCOME4.ANS") != 0) {
    unlinkat(AT_FDCWD, name, 0);
    return 1;
  }
  return 0;
}
