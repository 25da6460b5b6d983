#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "descriptor_posix.h"
#include "ending_signals_posix.h"
#include "failure.h"
#include "path_parts.h"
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

// A new temporary file in `directory`, open for writing, and the random draw that named it.
struct Created {
  int fd;
  std::string path;
  std::uint64_t random;
};
Created create_temporary(const std::string& directory, const std::string& target) {
  for (int attempt = 0;; ++attempt) {
    const std::uint64_t random = random_bits();
    std::string path = path_in(directory, temporary_name(random));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return {fd, std::move(path), random};
    if (errno != EEXIST || attempt == 100) throw system_failure(target, errno);
  }
}

// The old file's owner, group and mode as far as the process may give them.
void take_over(int fd, const struct stat& old, const std::string& path) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
    throw system_failure(path, errno);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) throw system_failure(path, errno);
}

// The rename is on disk only once the directory is. A file system that cannot flush a
// directory (some network and FUSE ones) says so with EINVAL or ENOTSUP; the change stands.
void flush_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (::fsync(fd) != 0) error = errno;
    ::close(fd);
  }
  if (error == 0 || error == EINVAL || error == ENOTSUP) return;
  throw Failure("the change is made, but the directory " + directory +
                " could not be flushed to disk: " + std::strerror(error));
}

// Removes the temporary files in `directory` last written more than a minute before `now`, a
// time on the directory's own file system clock. Best effort: nothing here fails a replace.
void remove_stale_temporaries(const std::string& directory, time_t now) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  const int at = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_mtime < now - kStaleAfterSeconds) {
      ::unlinkat(at, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

}  // namespace

void replace_file(const std::string& path, std::string_view content,
                  const ReplaceOptions& options) {
  // A NUL would silently cut the name short at the system call.
  if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
  const std::string directory = directory_of(path);
  std::optional<struct stat> old;
  if (options.keep_mode_and_owner) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) old = st;
  }
  const EndingSignalsDeferred deferred;  // declared first, so released after the clean-up
  const Created created = create_temporary(directory, path);
  TemporaryFile temporary(created.path);
  struct stat written {};
  {
    Descriptor fd(created.fd);
    write_all(fd.get(), content, path);
    if (old) {
      take_over(fd.get(), *old, path);
    } else if (::fchmod(fd.get(), new_file_mode()) != 0) {  // mkstemp-like 0600 would hide it
      throw system_failure(path, errno);
    }
    if (::fsync(fd.get()) != 0 || ::fstat(fd.get(), &written) != 0) {
      throw system_failure(path, errno);
    }
    if (::close(fd.release()) != 0) throw system_failure(path, errno);
  }
  if (::rename(temporary.name().c_str(), path.c_str()) != 0) throw system_failure(path, errno);
  temporary.keep();
  if (sweep_due(created.random, options)) remove_stale_temporaries(directory, written.st_mtime);
  if (options.flush_directory) flush_directory(directory);
}

}  // namespace bbsquote
