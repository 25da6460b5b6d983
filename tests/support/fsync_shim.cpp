// Loaded with LD_PRELOAD into a program under test: fsync of a directory fails with the error
// number in BBSQUOTE_DIR_FSYNC_ERRNO, as on a file system that cannot flush a directory; every
// other fsync is the system's.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
  struct stat st {};
  const char* error = std::getenv("BBSQUOTE_DIR_FSYNC_ERRNO");
  if (error != nullptr && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = std::atoi(error);
    return -1;
  }
  using Fsync = int (*)(int);
  static const Fsync real = [] {
    Fsync found = nullptr;
    void* symbol = ::dlsym(RTLD_NEXT, "fsync");
    std::memcpy(&found, &symbol, sizeof found);
    return found;
  }();
  return real(fd);
}
