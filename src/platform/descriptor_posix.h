// POSIX file descriptors: owning one, writing through it and reading a directory's names through
// one, for both programs.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "failure.h"

namespace bbsquote {

/// Owns a file descriptor: closes it when it goes out of scope, and with it any lock on it.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

/// Writes all of `bytes` at `offset`, or where the descriptor stands when there is none, however
/// many writes it takes; an error is a Failure naming `path`.
inline void write_all(int fd, std::string_view bytes, const std::string& path,
                      std::optional<std::uint64_t> offset = std::nullopt) {
  while (!bytes.empty()) {
    const ssize_t n = offset ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(*offset))
                             : ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw system_failure(path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (offset) *offset += static_cast<std::uint64_t>(n);
  }
}

/// Everything read from `fd` until its end (a pipe's other end closed); an error is a Failure
/// naming `what`.
inline std::string read_to_end(int fd, const std::string& what) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw system_failure(what, errno);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

/// Calls `each` with every name in the directory at `path` (from the directory open at `at`, or
/// AT_FDCWD), "." and ".." included; an error is a Failure naming `path`. On Linux the names come
/// from the kernel a block at a time, without the look at the directory that opendir() makes to
/// size its buffer: one call fewer for every listing.
inline void each_name_in(int at, const std::string& path,
                         const std::function<void(std::string_view)>& each) {
#ifdef __linux__
  const Descriptor dir(::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (dir.get() < 0) throw system_failure(path, errno);
  alignas(dirent64) char block[32768];
  for (;;) {
    const ssize_t n = ::getdents64(dir.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_failure(path, errno);
    if (n == 0) return;
    for (ssize_t offset = 0; offset < n;) {
      decltype(dirent64::d_reclen) length = 0;
      std::memcpy(&length, block + offset + offsetof(dirent64, d_reclen), sizeof length);
      if (length == 0) throw system_failure(path, EIO);
      each(std::string_view(block + offset + offsetof(dirent64, d_name)));
      offset += length;
    }
  }
#else
  const int fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw system_failure(path, error);
  }
  while (const dirent* entry = ::readdir(dir)) each(entry->d_name);
  ::closedir(dir);
#endif
}

}  // namespace bbsquote
