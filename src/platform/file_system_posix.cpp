#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "board_lock_posix.h"
#include "descriptor_posix.h"
#include "failure.h"
#include "file_system.h"
#include "link_rule_posix.h"
#include "replace_posix.h"
#include "retry.h"

namespace bbsquote {
namespace {

// A NUL would silently cut the name short at the system call.
void check_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
}

Failure not_regular(const std::string& path, mode_t mode) {
  return not_regular_failure(path, S_ISLNK(mode)   ? NotRegular::link
                                   : S_ISDIR(mode) ? NotRegular::directory
                                                   : NotRegular::other);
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

// Opens the entry the walk found to read. A link there is opened only when it is one of the
// kernel's own (/proc/self/fd/0 and the like); any other link there now was put in the entry's
// place since the look. ENOENT leaves the descriptor empty: the file went since.
Descriptor open_found(WriteTarget& target, const std::string& path) {
  if (target.opened.get() >= 0) return std::move(target.opened);
  const bool kernel_link = target.entry && S_ISLNK(target.entry->st_mode);
  // O_NONBLOCK keeps a FIFO in a file's place from hanging the run; it is refused after.
  const int fd =
      ::openat(target.directory.get(), target.name.c_str(),
               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (kernel_link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT) return Descriptor();
    if (errno == ELOOP) throw not_regular(path, S_IFLNK);
    throw system_failure(path, errno);
  }
  return Descriptor(fd);
}

// The regular file a read walk found, open, and its status; an empty descriptor when it went
// since the look.
struct Opened {
  Descriptor fd;
  struct stat st {};
};
Opened open_regular(WriteTarget& target, const std::string& path) {
  // The walk's own open has its status already.
  const bool looked = target.opened.get() >= 0;
  Descriptor fd = open_found(target, path);
  if (fd.get() < 0) return {std::move(fd), {}};
  if (looked) {
    if (!S_ISREG(target.entry->st_mode)) throw not_regular(path, target.entry->st_mode);
    return {std::move(fd), *target.entry};
  }
  const struct stat st = require_regular(fd.get(), path);
  return {std::move(fd), st};
}

RegularFile identity(const struct stat& st) {
  return RegularFile{
      static_cast<std::uint64_t>(st.st_size),
      {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  /// A file opened to read, as its open saw it: the first size() asked for at once, and its
  /// identity, need no second look.
  PosixFile(Descriptor fd, std::string path, const struct stat& st)
      : fd_(std::move(fd)),
        path_(std::move(path)),
        size_at_open_(static_cast<std::uint64_t>(st.st_size)),
        identity_(bbsquote::identity(st).identity) {}

  std::uint64_t size() override {
    if (size_at_open_) return *std::exchange(size_at_open_, std::nullopt);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) throw system_failure(path_, errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw system_failure(path_, errno);
    }
  }

  void write_at(std::uint64_t offset, std::string_view bytes) override {
    write_all(fd_.get(), bytes, path_, offset);
  }

  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) throw system_failure(path_, errno);
  }

  void append(std::string_view bytes) override {
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags | O_APPEND) != 0) {
      throw system_failure(path_, errno);
    }
    write_all(fd_.get(), bytes, path_);
  }

  bool lock(std::chrono::milliseconds patience) override {
    return retry_within(patience, [this] { return try_lock_range(fd_.get(), path_); });
  }

  void close() override {
    if (::close(fd_.release()) != 0 && errno != EINTR) throw system_failure(path_, errno);
  }

  FileIdentity identity() override {
    if (!identity_) {
      struct stat st {};
      if (::fstat(fd_.get(), &st) != 0) throw system_failure(path_, errno);
      identity_ = bbsquote::identity(st).identity;
    }
    return *identity_;
  }

  int descriptor() const { return fd_.get(); }

 private:
  Descriptor fd_;
  std::string path_;
  std::optional<std::uint64_t> size_at_open_;
  std::optional<FileIdentity> identity_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::vector<std::string> list_directory(
      const std::string& directory, const std::function<bool(std::string_view)>& keep) override {
    const std::string name = directory.empty() ? "." : directory;
    check_path(name);
    std::vector<std::string> names;
    each_name_in(AT_FDCWD, name, [&](std::string_view entry_name) {
      if (entry_name != "." && entry_name != ".." && keep(entry_name)) {
        names.emplace_back(entry_name);
      }
    });
    return names;
  }

  bool exists(const std::string& path) override { return status_of(path).has_value(); }

  bool is_link(const std::string& path) override {
    const auto st = status_of(path);
    return st && S_ISLNK(st->st_mode);
  }

  std::optional<RegularFile> regular_file(const std::string& path) override {
    check_path(path);
    auto target = open_read_target(path);
    if (!target) return std::nullopt;
    const auto [fd, st] = open_regular(*target, path);
    if (fd.get() < 0) return std::nullopt;
    return identity(st);
  }

  std::optional<std::string> refused_link(const std::string& path) override {
    return read_link_refusal(path);
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    check_path(path);
    if (mode == OpenMode::read) {
      auto target = open_read_target(path);
      if (!target) throw system_failure(path, ENOENT);
      auto [fd, st] = open_regular(*target, path);
      if (fd.get() < 0) throw system_failure(path, ENOENT);
      return std::make_unique<PosixFile>(std::move(fd), path, st);
    }
    const WriteTarget target = open_write_target(path, LastLink::follow, WriteUse::write);
    const int at = target.directory.get();
    // Whatever is there must be a regular file, so that no device, FIFO or link someone planted
    // is ever opened.
    const bool present = target.entry.has_value();
    if (present && !S_ISREG(target.entry->st_mode)) throw not_regular(path, target.entry->st_mode);
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_RDWR;
    // Through a link only to a file that is there: a link to nothing makes no file.
    if (present || !target.through_link) flags |= O_CREAT;
    const int fd = ::openat(at, target.name.c_str(), flags, 0666);
    if (fd < 0) {
      // A link planted between the look and the open.
      if (errno == ELOOP) throw not_regular(path, S_IFLNK);
      throw system_failure(path, errno);
    }
    auto file = std::make_unique<PosixFile>(fd, path);
    const struct stat st = require_regular(fd, path);
    // Another name of the log would let a run rewrite a file it was never meant to touch.
    if (st.st_nlink != 1) throw not_regular_failure(path, NotRegular::other_names);
    return file;
  }

  void remove(const std::string& path) override {
    check_path(path);
    const WriteTarget target = open_write_target(path, LastLink::keep, WriteUse::write);
    if (!target.entry) throw system_failure(path, ENOENT);
    if (S_ISLNK(target.entry->st_mode)) throw not_regular(path, S_IFLNK);
    if (::unlinkat(target.directory.get(), target.name.c_str(), 0) != 0) {
      throw system_failure(path, errno);
    }
  }

  Look look(const std::string& path) override {
    const auto st = status_of(path);
    if (!st) return {};
    Look found{S_ISLNK(st->st_mode) ? Entry::link : Entry::other,
               identity(*st).identity,
               {},
               static_cast<std::uint64_t>(st->st_nlink)};
    struct stat followed {};
    if (found.kind == Entry::other) {
      found.file = found.itself;
    } else if (::stat(path.c_str(), &followed) == 0) {
      found.file = identity(followed).identity;
    }
    return found;
  }

  bool same_file(const std::string& entry, const std::string& path) override {
    const auto written = status_of(entry);
    if (!written) return false;
    const Look other = look(path);
    const FileIdentity id = identity(*written).identity;
    return other.kind != Entry::none && (id == other.itself || (other.file && id == *other.file));
  }

  std::unique_ptr<BoardLock> try_lock_board(const std::string& directory) override {
    return try_lock_board_posix(directory);
  }

  void replace(const std::string& path, std::string_view content,
               const ReplaceOptions& options) override {
    replace_file(path, content, options);
  }

  void rewrite(const std::string& path, const Change& change,
               const ReplaceOptions& options) override {
    check_path(path);
    WriteTarget target = open_write_target(path, LastLink::keep, WriteUse::write);
    std::unique_ptr<PosixFile> old;
    struct stat read {};
    if (target.entry) {
      if (!S_ISREG(target.entry->st_mode)) throw not_regular(path, target.entry->st_mode);
      Descriptor fd = open_found(target, path);
      if (fd.get() >= 0) {
        old = std::make_unique<PosixFile>(fd.release(), path);
        read = require_regular(old->descriptor(), path);
      }
    }
    const std::optional<std::string> content = change(old.get());
    if (old) old->close();
    if (content) replace_in(target, path, *content, options, old ? &read : nullptr);
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_system_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace bbsquote
