#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "descriptor_posix.h"
#include "failure.h"
#include "file_probe.h"
#include "path_parts.h"

namespace bbsquote::tool {
namespace {

// The lock is on the directory that holds the file: a lock on the file itself would be lost
// with the old file at the rename, and a lock file would lie about on the board.
class DirectoryLock final : public BoardLock {
 public:
  explicit DirectoryLock(const std::string& directory)
      : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.get() < 0) throw system_failure(directory, errno);
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) throw system_failure(directory, errno);
    }
  }

 private:
  Descriptor fd_;
};

class PosixFileProbe final : public FileProbe {
 public:
  FileStatus status(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      throw system_failure(path, errno);
    }
    FileStatus status;
    status.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::regular
                  : S_ISDIR(st.st_mode) ? FileStatus::Kind::directory
                                        : FileStatus::Kind::other;
    status.names = st.st_nlink;
    return status;
  }

  bool may_write(const std::string& path) override {
    struct stat st {};
    const int wanted = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    return ::access(path.c_str(), wanted) == 0;
  }

  bool writable_by_others(const std::string& path) override {
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return false;
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  }

  // As the kernel's protected_symlinks refuses a link in a shared directory.
  std::string rewrite_target(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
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
      current = next.starts_with('/') ? next : path_in(directory_of(current), next);
    }
    throw system_failure(path, ELOOP);
  }

  std::unique_ptr<BoardLock> lock_board(const std::string& directory) override {
    return std::make_unique<DirectoryLock>(directory);
  }
};

}  // namespace

std::unique_ptr<FileProbe> make_system_file_probe() {
  return std::make_unique<PosixFileProbe>();
}

}  // namespace bbsquote::tool
