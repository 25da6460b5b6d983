#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "board_writer.h"
#include "descriptor_posix.h"
#include "ending_signals_posix.h"
#include "failure.h"

namespace bbsquote::tool {
namespace {

// Closes a descriptor when it goes out of scope; flock locks go with it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The file a rewrite of `path` replaces: `path` itself, or the end of its chain of symbolic
// links. A link that another user owns could send the write anywhere that user chooses, so it
// is refused, as the kernel's protected_symlinks refuses it in a shared directory.
std::string resolve(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 16; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      throw system_failure(current, errno);
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
      throw Failure(current + " is a symbolic link owned by another user (uid " +
                    std::to_string(st.st_uid) +
                    "): it could point anywhere, so it is not written through");
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) throw system_failure(current, errno);
    const std::string next(target, static_cast<std::size_t>(n));
    current = next.starts_with('/') ? next : directory_of(current) + "/" + next;
  }
  throw system_failure(path, ELOOP);
}

// The lock is on the directory that holds the file: a lock on the file itself would be lost
// with the old file at the rename, and a lock file would lie about on the board.
int lock_directory(const std::string& directory) {
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) throw system_failure(directory, errno);
  while (::flock(dir.get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw system_failure(directory, errno);
  }
  return dir.release();
}

std::optional<std::string> read_old(const std::string& path, std::uint64_t size_limit,
                                    struct stat& st) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw system_failure(path, errno);
  }
  if (::fstat(fd.get(), &st) != 0) throw system_failure(path, errno);
  if (!S_ISREG(st.st_mode)) throw Failure(path + ": Not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > size_limit) throw oversized_board_file(path, size, size_limit);
  std::string content(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::read(fd.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_failure(path, errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  content.resize(done);
  return content;
}

// The old file's owner, group and mode, as far as the process may give them; a new file gets
// those of an ordinary new file.
void take_over(int fd, const std::optional<struct stat>& old, const std::string& path) {
  mode_t mode;
  if (old) {
    if (::fchown(fd, old->st_uid, old->st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0 && errno != EPERM) {
      throw system_failure(path, errno);
    }
    mode = old->st_mode & 07777;
  } else {
    mode = new_file_mode();
  }
  if (::fchmod(fd, mode) != 0) throw system_failure(path, errno);
}

void replace_beside(int directory_fd, const std::string& path, std::string_view content,
                    const std::optional<struct stat>& old) {
  std::string temporary = directory_of(path) + "/.bbsquote-tool-XXXXXX";
  const EndingSignalsDeferred deferred;
  Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) throw system_failure(path, errno);
  try {
    write_all(fd.get(), content, path);
    take_over(fd.get(), old, path);
    if (::fsync(fd.get()) != 0) throw system_failure(path, errno);
    if (::close(fd.release()) != 0) throw system_failure(path, errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw system_failure(path, errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename is on disk only once the directory is.
  if (::fsync(directory_fd) != 0) throw system_failure(directory_of(path), errno);
}

class PosixBoardWriter final : public BoardWriter {
 public:
  void rewrite(const std::string& path, std::uint64_t size_limit, const Rewrite& rewrite) override {
    if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
    std::string target = resolve(path);
    Descriptor lock(lock_directory(directory_of(target)));
    // A link changed while the lock was awaited: lock where it points now.
    for (std::string now; (now = resolve(path)) != target;) {
      target = now;
      lock.reset(-1);
      lock.reset(lock_directory(directory_of(target)));
    }
    struct stat st {};
    std::optional<std::string> old = read_old(target, size_limit, st);
    const bool existed = old.has_value();
    const std::optional<std::string> content = rewrite(std::move(old));
    if (!content) return;
    replace_beside(lock.get(), target, *content,
                   existed ? std::optional<struct stat>(st) : std::nullopt);
  }
};

}  // namespace

std::unique_ptr<BoardWriter> make_system_board_writer() {
  return std::make_unique<PosixBoardWriter>();
}

}  // namespace bbsquote::tool
