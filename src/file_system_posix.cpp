#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ending_signals_posix.h"
#include "failure.h"
#include "file_system.h"

namespace bbsquote {
namespace {

// A NUL would silently cut the name short at the system call.
void check_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
}

void require_regular(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw system_failure(path, errno);
  if (!S_ISREG(st.st_mode)) {
    throw Failure(path + (S_ISDIR(st.st_mode) ? ": Is a directory" : ": Not a regular file"));
  }
}

void write_all(int fd, std::uint64_t offset, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw system_failure(path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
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
    write_all(fd_, offset, bytes, path_);
  }

  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw system_failure(path_, errno);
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

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::vector<std::string> list_directory(const std::string& directory) override {
    const std::string name = directory.empty() ? "." : directory;
    check_path(name);
    DIR* dir = ::opendir(name.c_str());
    if (dir == nullptr) throw system_failure(name, errno);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
    }
    ::closedir(dir);
    return names;
  }

  bool exists(const std::string& path) override {
    struct stat st {};
    return path.find('\0') == std::string::npos && ::lstat(path.c_str(), &st) == 0;
  }

  std::optional<std::uint64_t> regular_file_size(const std::string& path) override {
    check_path(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return std::nullopt;
      throw system_failure(path, errno);
    }
    PosixFile file(fd, path);
    require_regular(fd, path);
    return file.size();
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
        flags |= O_WRONLY | O_APPEND | O_CREAT;
        break;
      case OpenMode::update_create_locked:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) throw system_failure(path, errno);
    auto file = std::make_unique<PosixFile>(fd, path);
    require_regular(fd, path);
    if (mode == OpenMode::update_create_locked) {
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) throw system_failure(path, errno);
      }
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
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string pattern = directory + (slash == std::string::npos ? "/" : "") + ".bbsquote-XXXXXX";
    const EndingSignalsDeferred deferred;  // declared first, so released after the cleanup
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw system_failure(path, errno);
    TemporaryFile temporary(pattern);
    PosixFile file(fd, path);
    file.write_at(0, content);
    if (::fsync(fd) != 0) throw system_failure(path, errno);
    // mkstemp's 0600 would hide the file from a board that runs as another user.
    if (::fchmod(fd, new_file_mode()) != 0) throw system_failure(path, errno);
    file.close();
    if (::rename(temporary.name().c_str(), path.c_str()) != 0) throw system_failure(path, errno);
    temporary.keep();
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_system_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace bbsquote
