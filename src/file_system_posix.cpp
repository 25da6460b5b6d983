#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "descriptor_posix.h"
#include "ending_signals_posix.h"
#include "failure.h"
#include "file_system.h"
#include "retry.h"

namespace bbsquote {
namespace {

// A NUL would silently cut the name short at the system call.
void check_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
}

Failure not_regular(const std::string& path, mode_t mode) {
  if (S_ISLNK(mode)) return Failure(path + ": Is a symbolic link");
  return Failure(path + (S_ISDIR(mode) ? ": Is a directory" : ": Not a regular file"));
}

struct stat require_regular(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw system_failure(path, errno);
  if (!S_ISREG(st.st_mode)) throw not_regular(path, st.st_mode);
  return st;
}

// What is at `path` itself, a link not followed; nothing when nothing can be found there.
std::optional<struct stat> status_of(const std::string& path) {
  struct stat st {};
  if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Before a write open: whatever is there must be a regular file, so that no device, FIFO or link
// someone planted is ever opened.
void refuse_non_regular(const std::string& path) {
  const auto st = status_of(path);
  if (st && !S_ISREG(st->st_mode)) throw not_regular(path, st->st_mode);
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::uint64_t size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw system_failure(path_, errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw system_failure(path_, errno);
    }
  }

  void write_at(std::uint64_t offset, std::string_view bytes) override {
    write_all(fd_, bytes, path_, offset);
  }

  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw system_failure(path_, errno);
  }

  void append(std::string_view bytes) override {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_APPEND) != 0) {
      throw system_failure(path_, errno);
    }
    write_all(fd_, bytes, path_);
  }

  bool lock(std::chrono::milliseconds patience) override {
    return retry_within(patience, [this] {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) throw system_failure(path_, errno);
      return false;
    });
  }

  /// When the file was last written, on its file system's clock.
  time_t modified() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw system_failure(path_, errno);
    return st.st_mtime;
  }

  void close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw system_failure(path_, errno);
  }

 private:
  int fd_;
  std::string path_;
};

// Removes a temporary file unless the replace it belongs to went through.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string name) : name_(std::move(name)) {}
  ~TemporaryFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& name() const { return name_; }
  void keep() { name_.clear(); }

 private:
  std::string name_;
};

// The naming of replace's temporary files: this prefix and mkstemp's six letters and digits.
constexpr std::string_view kTemporaryPrefix = ".bbsquote-";
constexpr std::size_t kTemporaryLetters = 6;
// A replace takes milliseconds; a temporary file a minute old was left by one that was killed.
constexpr time_t kStaleAfterSeconds = 60;
// Seconds: the first replace in each such span looks for stale files.
constexpr time_t kSweepEvery = 60;

bool temporary_name(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryLetters) return false;
  if (!name.starts_with(kTemporaryPrefix)) return false;
  for (const char c : name.substr(kTemporaryPrefix.size())) {
    const bool alphanumeric =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alphanumeric) return false;
  }
  return true;
}

// Removes the temporary files in `directory` that were last written more than a minute before
// `now`, a time on the directory's own file system clock. Best effort: nothing here fails a run.
void remove_stale_temporaries(const std::string& directory, time_t now) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  const int at = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!temporary_name(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_mtime < now - kStaleAfterSeconds) {
      ::unlinkat(at, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::vector<std::string> list_directory(
      const std::string& directory, const std::function<bool(std::string_view)>& keep) override {
    const std::string name = directory.empty() ? "." : directory;
    check_path(name);
    DIR* dir = ::opendir(name.c_str());
    if (dir == nullptr) throw system_failure(name, errno);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name != "." && entry_name != ".." && keep(entry_name)) {
        names.emplace_back(entry_name);
      }
    }
    ::closedir(dir);
    return names;
  }

  bool exists(const std::string& path) override { return status_of(path).has_value(); }

  bool is_link(const std::string& path) override {
    const auto st = status_of(path);
    return st && S_ISLNK(st->st_mode);
  }

  bool writable_by_others(const std::string& path) override {
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return false;
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  }

  std::optional<std::uint64_t> regular_file_size(const std::string& path) override {
    check_path(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return std::nullopt;
      throw system_failure(path, errno);
    }
    const PosixFile closer(fd, path);
    return static_cast<std::uint64_t>(require_regular(fd, path).st_size);
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    check_path(path);
    // O_NONBLOCK keeps a FIFO in a file's place from hanging the run; it is refused below.
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (mode) {
      case OpenMode::read:
        flags |= O_RDONLY;
        break;
      case OpenMode::append_create:
        flags |= O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW;
        break;
      case OpenMode::update_create:
        flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
        break;
    }
    if (mode != OpenMode::read) refuse_non_regular(path);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      // A link planted between the look and the open.
      if (errno == ELOOP && is_link(path)) throw not_regular(path, S_IFLNK);
      throw system_failure(path, errno);
    }
    auto file = std::make_unique<PosixFile>(fd, path);
    const struct stat st = require_regular(fd, path);
    // Another name of the log would let a run rewrite a file it was never meant to touch.
    if (mode == OpenMode::update_create && st.st_nlink != 1) {
      throw Failure(path + ": Has other names (hard links)");
    }
    return file;
  }

  void remove(const std::string& path) override {
    check_path(path);
    if (::unlink(path.c_str()) != 0) throw system_failure(path, errno);
  }

  void replace(const std::string& path, std::string_view content) override {
    check_path(path);
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string pattern =
        directory + std::string(kTemporaryPrefix) + std::string(kTemporaryLetters, 'X');
    const EndingSignalsDeferred deferred;  // declared first, so released after the cleanup
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw system_failure(path, errno);
    TemporaryFile temporary(pattern);
    PosixFile file(fd, path);
    file.write_at(0, content);
    if (::fsync(fd) != 0) throw system_failure(path, errno);
    // mkstemp's 0600 would hide the file from a board that runs as another user.
    if (::fchmod(fd, new_file_mode()) != 0) throw system_failure(path, errno);
    const time_t now = file.modified();
    file.close();
    const auto old = status_of(path);
    if (::rename(temporary.name().c_str(), path.c_str()) != 0) throw system_failure(path, errno);
    temporary.keep();
    // Listing the directory costs; the first replace in each minute does it for the others.
    if (!old || old->st_mtime / kSweepEvery != now / kSweepEvery) {
      remove_stale_temporaries(directory, now);
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_system_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace bbsquote
