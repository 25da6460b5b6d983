#include "board_lock_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "descriptor_posix.h"
#include "failure.h"

namespace bbsquote {
namespace {

class PosixBoardLock final : public BoardLock {
 public:
  explicit PosixBoardLock(Descriptor fd) : fd_(std::move(fd)) {}

 private:
  Descriptor fd_;
};

// Whoever may use the board may take its lock, and nobody else: the board directory's owner
// and group, where the process may give them; the umask does not decide who that is.
void give_board_rights(int fd, const std::string& directory, const std::string& path) {
  struct stat dir {};
  if (::stat(directory.c_str(), &dir) == 0 && ::fchown(fd, dir.st_uid, dir.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), dir.st_gid);  // not a group of ours: keep ours
  }
  if (::fchmod(fd, 0660) != 0) throw system_failure(path, errno);
}

}  // namespace

bool try_lock_range(int fd, const std::string& path) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kLockOffset);
  range.l_len = static_cast<off_t>(kLockLength);
#ifdef F_OFD_SETLK
  // A record lock goes with any descriptor of the file the process closes; this one goes only
  // with its own.
  if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
  if (errno != EINVAL) {
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
    throw system_failure(path, errno);
  }
  range.l_pid = 0;  // a kernel without them (before Linux 3.15)
#endif
  if (::fcntl(fd, F_SETLK, &range) == 0) return true;
  if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
  throw system_failure(path, errno);
}

std::unique_ptr<BoardLock> try_lock_board_posix(const std::string& directory) {
  const std::string path = board_lock_path(directory);
  if (path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
  // O_NONBLOCK: a FIFO in its place must not hang the command; it is refused below.
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Descriptor fd;
  for (int attempt = 0; fd.get() < 0; ++attempt) {
    fd.reset(::open(path.c_str(), kFlags));
    if (fd.get() < 0 && errno == ENOENT) {
      fd.reset(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0660));
      if (fd.get() >= 0) give_board_rights(fd.get(), directory, path);
    }
    // Made or removed by another process between the two opens: try again.
    if (fd.get() < 0 && ((errno != EEXIST && errno != ENOENT) || attempt == 8)) {
      if (errno == ELOOP) throw lock_failure(path, not_regular_words(NotRegular::link));
      if (errno == EISDIR) throw lock_failure(path, not_regular_words(NotRegular::directory));
      throw lock_failure(path, std::strerror(errno));
    }
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw system_failure(path, errno);
  if (!S_ISREG(st.st_mode)) throw lock_failure(path, not_regular_words(NotRegular::other));
  if (!try_lock_range(fd.get(), path)) return nullptr;
  return std::make_unique<PosixBoardLock>(std::move(fd));
}

}  // namespace bbsquote
