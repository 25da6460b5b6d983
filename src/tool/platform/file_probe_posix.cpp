/*
 * Answers questions about paths from the file system: what a path is, who can write to it, where a
 * write through links lands, which temporaries are stale and how much space is left. The probe
 * keeps no state, so its methods can be called in any order, and an answer holds only for the
 * moment it was taken. Links are walked by open_write_target, and lock behaviour is read from the
 * kernel's mount table.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "descriptor_posix.h"
#include "failure.h"
#include "file_probe.h"
#include "link_rule_posix.h"
#include "mount_table.h"
#include "path_parts.h"
#include "replace.h"

namespace bbsquote::tool {
namespace {

class PosixFileProbe final : public FileProbe {
 public:
  std::optional<FileIdentity> identity(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
  }

  std::string canonical_path(const std::string& path) override {
    namespace fs = std::filesystem;
    // Takes the errors of both calls, so that they are not thrown as exceptions. weakly_canonical
    // resolves the part of the path that exists and only tidies the rest, so a file not yet made
    // can be named too.
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(path, ignored), ignored).generic_string();
  }

  FileStatus status(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      // ENOTDIR means that a file stands where a directory is needed, as in "a.txt/b"; nothing can
      // exist there, so it counts as missing. Other errors leave the question open and are thrown.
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
    // Adding or removing a name in a directory takes search permission as well as write
    // permission.
    const int wanted = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    return ::access(path.c_str(), wanted) == 0;
  }

  bool writable_by_others(const std::string& path) override {
    struct stat st {};
    // c_str() would end at an embedded nul, and stat would then examine a different, shorter path.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return false;
    // Another owner counts even when the mode bits forbid writing, since an owner can change them.
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  }

  std::string rewrite_target(const std::string& path) override {
    return open_write_target(path, LastLink::follow).path;
  }

  std::optional<std::string> own_link_target(const std::string& path) override {
    std::optional<WriteTarget> kept;
    try {
      kept = open_write_target(path, LastLink::keep);
    } catch (const Failure&) {
      return std::nullopt;  // no link to follow: the write fails on the path as it is
    }
    const auto followed = own_link_to_file(path, *kept);
    if (!followed) return std::nullopt;
    // The walk spells out every link it took, so a ".." in it is a real parent.
    return std::filesystem::path(followed->path).lexically_normal().string();
  }

  std::vector<std::string> shared_directories(const std::string& path) override {
    return open_write_target(path, LastLink::keep).shared;
  }

  std::vector<std::string> stale_temporaries(const std::string& directory) override {
    std::vector<std::string> found;
    // Names are listed and examined through this one descriptor, so both steps see the same
    // directory even if its path is renamed meanwhile.
    const Descriptor listed(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (listed.get() < 0) return found;
    try {
      each_name_in(listed.get(), ".", [&found](std::string_view name) {
        if (is_temporary_name(name)) found.emplace_back(name);
      });
    } catch (const Failure&) {
      return {};
    }
    const std::time_t now = std::time(nullptr);
    // Drops what has vanished, is not a regular file or was modified within the last
    // kStaleAfterSeconds, since it may still be in use. A symbolic link is judged as itself, so it
    // is dropped whatever it points to.
    std::erase_if(found, [&](const std::string& name) {
      struct stat st {};
      return ::fstatat(listed.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
             !S_ISREG(st.st_mode) || st.st_mtime >= now - kStaleAfterSeconds;
    });
    std::sort(found.begin(), found.end());
    return found;
  }

  std::optional<std::string> locks_stay_local(const std::string& directory) override {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) return std::nullopt;
    std::ifstream table("/proc/self/mountinfo");
    std::ostringstream text;
    text << table.rdbuf();
    // The mount table names each mount by its device's major and minor numbers, which is how the
    // directory's mount is found. If the table cannot be opened the text is empty and the check
    // below decides.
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

  std::optional<FreeSpace> free_space(const std::string& directory) override {
    struct statvfs fs {};
    if (::statvfs(directory.c_str(), &fs) != 0) return std::nullopt;
    // Blocks and inodes held back for root are in the "free" counts but not in the "avail" ones.
    const bool root = ::geteuid() == 0;
    FreeSpace space;
    // Widened before multiplying so that the product is 64-bit. With f_bfree 1000, f_bavail 950
    // and f_frsize 4096, root gets 4096000 bytes and others 3891200.
    space.bytes = static_cast<std::uint64_t>(root ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
    // A file system that keeps no count of its files says it has none at all.
    if (fs.f_files != 0) space.inodes = root ? fs.f_ffree : fs.f_favail;
    space.read_only = (fs.f_flag & ST_RDONLY) != 0;
    return space;
  }
};

}  // namespace

std::unique_ptr<FileProbe> make_system_file_probe() {
  return std::make_unique<PosixFileProbe>();
}

}  // namespace bbsquote::tool
