// POSIX file descriptors: owning one, and writing through it, for both programs.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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


}  // namespace bbsquote
