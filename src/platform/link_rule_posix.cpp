#include "link_rule_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>

#include "failure.h"

namespace bbsquote {
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links

bool trusted(uid_t uid) {
  return uid == 0 || uid == ::geteuid();
}

// Someone other than the running user and root may add, remove or rename entries in it.
bool shared_directory(const struct stat& directory) {
  return !trusted(directory.st_uid) || (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Someone other than the running user and root could have put `entry` where it is.
bool placed_by_others(const struct stat& directory, const struct stat& entry) {
  if (!trusted(entry.st_uid) || !trusted(directory.st_uid)) return true;
  if ((directory.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
  // In a sticky directory only an entry's owner (or the directory's) may rename or remove it;
  // a name that does not exist yet is another matter, and is no link.
  return (directory.st_mode & S_ISVTX) == 0;
}

bool on_proc(int directory) {
#ifdef __linux__
  struct statfs fs {};
  constexpr long kProcMagic = 0x9fa0;
  const int found = directory == AT_FDCWD ? ::statfs(".", &fs) : ::fstatfs(directory, &fs);
  return found == 0 && static_cast<long>(fs.f_type) == kProcMagic;
#else
  (void)directory;
  return false;
#endif
}

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

void split_into(std::deque<std::string>& parts, const std::string& path) {
  std::deque<std::string> found;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") found.push_back(std::move(part));
    at = slash + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

// A directory on the way needs only to be searched, as a path given whole to the kernel does:
// O_PATH opens one that may not be read.
#ifdef O_PATH
constexpr int kWalk = O_PATH;
#else
constexpr int kWalk = O_RDONLY;
#endif

Descriptor open_directory(int at, const char* name, const std::string& shown) {
  const int fd = ::openat(at, name, kWalk | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw system_failure(shown, errno);
  return Descriptor(fd);
}

// What the refusal says is not done through the link.
enum class Use { write, read, follow };

// A link the rule does not follow, told apart from the other failures of the walk.
class RefusedLink final : public Failure {
 public:
  using Failure::Failure;
};

RefusedLink refused_link(const std::string& link, const struct stat& entry,
                         const std::string& directory_shown, Use use) {
  const std::string done = use == Use::write  ? "written through"
                           : use == Use::read ? "read through"
                                              : "followed";
  if (!trusted(entry.st_uid)) {
    return RefusedLink(link + " is a symbolic link owned by another user (uid " +
                       std::to_string(entry.st_uid) + "): it could point anywhere, so it is not " +
                       done);
  }
  return RefusedLink(link + " is a symbolic link in a directory other users can change (" +
                     directory_shown + "): it could point anywhere, so it is not " + done);
}

bool has_parts(const std::string& path) {
  std::deque<std::string> parts;
  split_into(parts, path);
  return !parts.empty();
}

// The walk for every use; with `missing`, a directory missing on the way sets it and ends the
// walk, as a missing last part does, in place of a Failure.
WriteTarget walk(const std::string& path, LastLink last, Use use, bool* missing,
                 WriteUse write = WriteUse::probe) {
  const bool shared_noted = write == WriteUse::probe;
  if (path.empty() || path.find('\0') != std::string::npos) throw system_failure(path, EINVAL);
  WriteTarget target;
  std::deque<std::string> parts;
  split_into(parts, path);
  if (parts.empty()) throw system_failure(path, EISDIR);
  const bool absolute = path.front() == '/';
  // A relative path starts from the current directory as AT_FDCWD: the programs change
  // directory only as they start, before any walk, so it holds the directory as an opened "."
  // would, renamed or not, for two calls fewer.
  target.directory = absolute ? open_directory(AT_FDCWD, "/", "/") : Descriptor(AT_FDCWD);
  std::string walked = absolute ? "/" : "";
  const auto shown = [&walked] { return walked.empty() ? std::string(".") : walked; };
  const auto note_shared = [&](const struct stat& directory) {
    if (!shared_noted || !shared_directory(directory)) return;
    const std::string at = shown();
    if (target.shared.empty() || target.shared.back() != at) target.shared.push_back(at);
  };
  for (int links = 0;;) {
    const std::string name = parts.front();
    parts.pop_front();
    const bool final = parts.empty();
    // The directory's own status is needed to judge a link, and to name shared directories
    // for a write; a read of a plain file does without it.
    std::optional<struct stat> looked;
    const auto here = [&]() -> const struct stat& {
      if (!looked) {
        looked.emplace();
        if (::fstatat(target.directory.get(), "", &*looked, AT_EMPTY_PATH) != 0) {
          throw system_failure(shown(), errno);
        }
      }
      return *looked;
    };
    if (final && use != Use::read && shared_noted) note_shared(here());
    // A read's last part is opened at once, a link refused (O_NOFOLLOW): for a file, which is
    // what a read mostly finds, the open and its fstat are the whole look. Anything else that
    // goes wrong is looked at as before, so that it fails in the same words.
    if (final && use == Use::read) {
      const int fd = ::openat(target.directory.get(), name.c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0) {
        Descriptor opened(fd);
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
          target.name = name;
          target.entry = st;
          target.opened = std::move(opened);
          break;
        }
      } else if (errno == ENOENT) {
        if (missing != nullptr) *missing = true;
        target.name = name;
        break;
      }
    }
    struct stat entry {};
    if (::fstatat(target.directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if ((final || missing != nullptr) && errno == ENOENT) {
        if (missing != nullptr) *missing = true;
        target.name = name;
        break;
      }
      throw system_failure(joined(walked, name), errno);
    }
    if (S_ISLNK(entry.st_mode) && !(final && last == LastLink::keep)) {
      if (placed_by_others(here(), entry)) {
        throw refused_link(joined(walked, name), entry, shown(), use);
      }
      if (use != Use::read) note_shared(here());
      if (++links > kMostLinks) throw system_failure(path, ELOOP);
      if (final) target.through_link = true;
      char text[PATH_MAX];
      const ssize_t n = ::readlinkat(target.directory.get(), name.c_str(), text, sizeof text - 1);
      if (n < 0) throw system_failure(joined(walked, name), errno);
      const std::string to(text, static_cast<std::size_t>(n));
      // /proc/self/fd/1 leads to "pipe:[N]" and the like, which only the kernel can open.
      if (final && !to.starts_with('/') && on_proc(target.directory.get())) {
        target.name = name;
        target.entry = entry;
        break;
      }
      split_into(parts, to);
      if (to.starts_with('/')) {
        target.directory = open_directory(AT_FDCWD, "/", "/");
        walked = "/";
      }
      if (parts.empty()) throw system_failure(joined(walked, name), EISDIR);
      continue;
    }
    if (final) {
      target.name = name;
      target.entry = entry;
      target.placed_by_others = S_ISLNK(entry.st_mode) && placed_by_others(here(), entry);
      break;
    }
    if (use != Use::read) note_shared(here());
    // No link here: one put in the entry's place since the look fails the open (O_NOFOLLOW).
    target.directory = open_directory(target.directory.get(), name.c_str(), joined(walked, name));
    walked = joined(walked, name);
  }
  // As the kernel reads "name/" and "name/.": a directory or nothing, never the file itself.
  const bool names_a_directory = path.back() == '/' || path.ends_with("/.") || path == ".";
  if (use == Use::read && names_a_directory && target.entry && !S_ISDIR(target.entry->st_mode)) {
    throw system_failure(path, ENOTDIR);
  }
  target.directory_path = shown();
  target.path = joined(walked, target.name);
  return target;
}

}  // namespace

WriteTarget open_write_target(const std::string& path, LastLink last, WriteUse use) {
  return walk(path, last, Use::write, nullptr, use);
}

std::optional<WriteTarget> open_read_target(const std::string& path) {
  bool missing = false;
  WriteTarget target = walk(path, LastLink::follow, Use::read, &missing);
  if (missing || !target.entry) return std::nullopt;
  return target;
}

std::optional<WriteTarget> own_link_to_file(const std::string& path, const WriteTarget& kept) {
  if (!kept.entry || !S_ISLNK(kept.entry->st_mode) || kept.placed_by_others) return std::nullopt;
  WriteTarget followed = walk(path, LastLink::follow, Use::write, nullptr);
  if (!followed.entry || !S_ISREG(followed.entry->st_mode)) {
    throw Failure(path +
                  " is a symbolic link to no regular file: it is left as it is, and nothing was "
                  "written");
  }
  return followed;
}

std::optional<std::string> read_link_refusal(const std::string& path) {
  try {
    open_read_target(path);
  } catch (const RefusedLink& refusal) {
    return refusal.what();
  } catch (const Failure&) {
    // Not a link's doing.
  }
  return std::nullopt;
}

Descriptor open_walked_directory(const std::string& path) {
  if (!path.empty() && !has_parts(path)) {
    const char* start = path.front() == '/' ? "/" : ".";
    return open_directory(AT_FDCWD, start, path);
  }
  const WriteTarget target = walk(path, LastLink::follow, Use::follow, nullptr);
  if (!target.entry) throw system_failure(path, ENOENT);
  if (!S_ISDIR(target.entry->st_mode)) throw system_failure(path, ENOTDIR);
  return open_directory(target.directory.get(), target.name.c_str(), path);
}

}  // namespace bbsquote
