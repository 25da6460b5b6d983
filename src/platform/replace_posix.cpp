#include "replace_posix.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "descriptor_posix.h"
#include "ending_signals_posix.h"
#include "failure.h"
#include "link_rule_posix.h"
#include "replace.h"

namespace bbsquote {
namespace {

std::uint64_t random_bits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    // Without the kernel's randomness, the clock still makes names that rarely collide; a
    // collision only means another try.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * std::uint64_t{0x9E3779B97F4A7C15} ^
           static_cast<std::uint64_t>(::getpid());
  }
  return bits;
}

// Removes the temporary file unless the replace it belongs to went through.
class TemporaryFile {
 public:
  TemporaryFile(int directory, std::string name) : directory_(directory), name_(std::move(name)) {}
  ~TemporaryFile() {
    if (!name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& name() const { return name_; }
  void keep() { name_.clear(); }

 private:
  int directory_;
  std::string name_;
};

// A new temporary file in `directory`, open for writing, and the random draw that named it.
struct Created {
  int fd;
  std::string name;
  std::uint64_t random;
};
Created create_temporary(int directory, const std::string& target, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    const std::uint64_t random = random_bits();
    std::string name = temporary_name(random);
    const int fd = ::openat(directory, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, std::move(name), random};
    if (errno != EEXIST || attempt == 100) throw system_failure(target, errno);
  }
}

// The old file's owner, group and mode as far as the process may give them.
void keep_owner_and_mode(int fd, const struct stat& old, const std::string& path) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
    throw system_failure(path, errno);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) throw system_failure(path, errno);
}

// The rename is on disk only once the directory is. A file system that cannot flush a
// directory (some network and FUSE ones) says so with EINVAL or ENOTSUP; the change stands.
void flush_directory(int directory, const std::string& shown) {
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (::fsync(fd) != 0) error = errno;
    ::close(fd);
  }
  if (error == 0 || error == EINVAL || error == ENOTSUP) return;
  throw Failure::after_change("the directory " + shown +
                              " could not be flushed to disk: " + std::strerror(error));
}

// Removes the temporary files in `directory` last written more than a minute before `now`, a
// time on the directory's own file system clock. Best effort: nothing here fails a replace.
void remove_stale_temporaries(int directory, time_t now) {
  std::vector<std::string> stale;
  try {
    each_name_in(directory, ".", [&](std::string_view name) {
      if (is_temporary_name(name)) stale.emplace_back(name);
    });
  } catch (const Failure&) {
    return;
  }
  for (const std::string& name : stale) {
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_mtime < now - kStaleAfterSeconds) {
      ::unlinkat(directory, name.c_str(), 0);
    }
  }
}

// A disk holds a file system, never a bulletin or an export: one named by mistake is not
// written over.
Failure block_device(const std::string& path) {
  return Failure(path + ": a block device (a disk); nothing was written");
}

// A character device, a FIFO, a socket or a terminal is written as a shell's redirection writes
// to it: opened, never created, cut or renamed over. False when a regular file turned out to be
// there.
bool write_through(const WriteTarget& target, bool kernel_link, std::string_view content,
                   const std::string& path) {
  // O_NONBLOCK: a FIFO that nothing reads would hold the open for ever.
  const int fd =
      ::openat(target.directory.get(), target.name.c_str(),
               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (kernel_link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if (error == ENXIO && ::fstatat(target.directory.get(), target.name.c_str(), &st, 0) == 0 &&
        S_ISFIFO(st.st_mode)) {
      throw Failure(path + ": a FIFO that nothing reads from; nothing was written");
    }
    throw system_failure(path, error);
  }
  Descriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw system_failure(path, errno);
  if (S_ISREG(st.st_mode)) return false;
  if (S_ISDIR(st.st_mode)) throw system_failure(path, EISDIR);
  if (S_ISBLK(st.st_mode)) throw block_device(path);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw system_failure(path, errno);
  }
  write_all(fd, content, path);
  if (::close(file.release()) != 0 && errno != EINTR) throw system_failure(path, errno);
  return true;
}

}  // namespace

void replace_file(const std::string& path, std::string_view content,
                  const ReplaceOptions& options) {
  const WriteTarget target = open_write_target(
      path, options.follow_link ? LastLink::follow : LastLink::keep, WriteUse::write);
  if (options.follow_own_link) {
    if (const auto followed = own_link_to_file(path, target)) {
      replace_in(*followed, path, content, options);
      return;
    }
  }
  if (target.entry) {
    const struct stat& there = *target.entry;
    // The kernel's own answer to an open to write (the mode, ACLs, a read-only mount), without
    // the open.
    if (options.only_writable_file && !S_ISLNK(there.st_mode)) {
      if (!S_ISREG(there.st_mode)) {
        throw not_regular_failure(
            path, S_ISDIR(there.st_mode) ? NotRegular::directory : NotRegular::other);
      }
      if (::faccessat(target.directory.get(), target.name.c_str(), W_OK,
                      AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        throw system_failure(path, errno);
      }
    }
    const bool kernel_link = S_ISLNK(there.st_mode) && options.follow_link;
    if (S_ISBLK(there.st_mode)) throw block_device(path);
    const bool special =
        !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode) && !S_ISLNK(there.st_mode);
    if ((kernel_link || special) && write_through(target, kernel_link, content, path)) return;
  }
  replace_in(target, path, content, options);
}

void replace_in(const WriteTarget& target, const std::string& path, std::string_view content,
                const ReplaceOptions& options, const struct stat* expected) {
  const int directory = target.directory.get();
  // The file whose owner and mode the new one takes, where it keeps them.
  const struct stat* old = nullptr;
  if (options.keep_mode_and_owner) {
    if (expected != nullptr) {
      old = expected;
    } else if (target.entry && S_ISREG(target.entry->st_mode)) {
      old = &*target.entry;
    }
  }
  const EndingSignalsDeferred deferred;  // declared first, so released after the clean-up
  // A new file gets an ordinary new file's mode from the umask as it is made; one that takes an
  // old file's place is private until it has that file's owner and mode.
  const Created created = create_temporary(directory, path, old ? 0600 : 0666);
  TemporaryFile temporary(directory, created.name);
  const bool sweep = sweep_due(created.random, options);
  struct stat written {};
  {
    Descriptor fd(created.fd);
    write_all(fd.get(), content, path);
    if (old) keep_owner_and_mode(fd.get(), *old, path);
    if (::fsync(fd.get()) != 0) throw system_failure(path, errno);
    // Staleness is judged on the file system's own clock: this file's time.
    if (sweep && ::fstat(fd.get(), &written) != 0) throw system_failure(path, errno);
    if (::close(fd.release()) != 0) throw system_failure(path, errno);
  }
  if (expected != nullptr) {
    // Anyone who may change the directory may have put another file, or a link, at the name
    // since it was read: the rewrite was made from a file that is no longer there.
    struct stat now {};
    if (::fstatat(directory, target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != expected->st_dev || now.st_ino != expected->st_ino) {
      throw Failure(path +
                    " was changed by another process while it was rewritten; nothing "
                    "was written");
    }
  }
  if (::renameat(directory, temporary.name().c_str(), directory, target.name.c_str()) != 0) {
    throw system_failure(path, errno);
  }
  temporary.keep();
  if (sweep) remove_stale_temporaries(directory, written.st_mtime);
  if (options.flush_directory) flush_directory(directory, target.directory_path);
}

}  // namespace bbsquote
