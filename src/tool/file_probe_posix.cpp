/*
 * Answers questions about files from stat, lstat, access and the mount table, and changes nothing
 * on disk. The probe keeps no state: each call looks afresh, so an answer holds for the moment it
 * was given. status() and the questions of rights look through symbolic links, while
 * rewrite_target() walks them one at a time to judge who owns each.
 */
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>

#include "descriptor_posix.h"
#include "failure.h"
#include "file_probe.h"
#include "mount_table.h"
#include "path_parts.h"

namespace bbsquote::tool {
namespace {

class PosixFileProbe final : public FileProbe {
 public:
  FileStatus status(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      // A dangling link ends here too, as stat() follows it; the default FileStatus says missing.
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
    // Making a file in a directory takes the search right (X) besides write. A path that is not
    // there fails access() too, so the answer is false.
    const int wanted = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    return ::access(path.c_str(), wanted) == 0;
  }

  bool writable_by_others(const std::string& path) override {
    struct stat st {};
    // A null byte would cut c_str() short and put the question to another path.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return false;
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  }

  // As the kernel's protected_symlinks refuses a link in a shared directory.
  std::string rewrite_target(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
    std::string current = path;
    // Each pass looks at one name, so a chain of 15 links still reaches its file on the sixteenth
    // pass; a longer one, or a loop, ends in ELOOP.
    for (int depth = 0; depth < 16; ++depth) {
      struct stat st {};
      if (::lstat(current.c_str(), &st) != 0) {
        // A name not there yet is a valid end, whether given directly or reached by a dangling
        // link.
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
      // A relative link counts from its own directory: board/q.txt leading to data/q.txt gives
      // board/data/q.txt.
      current = next.starts_with('/') ? next : path_in(directory_of(current), next);
    }
    throw system_failure(path, ELOOP);
  }

  std::optional<std::string> locks_stay_local(const std::string& directory) override {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) return std::nullopt;
    std::ifstream table("/proc/self/mountinfo");
    std::ostringstream text;
    text << table.rdbuf();
    // The mount is looked up by the device number stat() gave, not by comparing paths.
    if (auto found = local_lock_mount(text.str(), major(st.st_dev), minor(st.st_dev))) {
      return found;
    }
    // Without a mount table (no /proc), the file system's kind alone.
    struct statfs fs {};
    constexpr decltype(fs.f_type) kFuseMagic = 0x65735546;
    if (::statfs(directory.c_str(), &fs) == 0 && fs.f_type == kFuseMagic) {
      return std::string("a FUSE file system");
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<FileProbe> make_system_file_probe() {
  return std::make_unique<PosixFileProbe>();
}

}  // namespace bbsquote::tool
