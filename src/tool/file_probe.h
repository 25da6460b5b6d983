// What the tool asks of the disk beyond the generator's FileSystem: the kind and rights of a
// file without opening it, the one rule for following a link it writes through, and whether the
// board's lock reaches other machines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_identity.h"

namespace bbsquote::tool {

struct FileStatus {
  enum class Kind { missing, regular, directory, other };
  Kind kind = Kind::missing;
  std::uint64_t names = 1;  ///< hard links to it
};

/// What a file system has left for the current user: the blocks reserved for root count only
/// for root.
struct FreeSpace {
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> inodes;  ///< files it can still make, where it counts them
  bool read_only = false;               ///< mounted read-only
};

class FileProbe {
 public:
  virtual ~FileProbe() = default;
  /// Which file `path` reaches, through symbolic links, so that a file or directory reached by
  /// two paths (a link, a second name) is known for one; nullopt when it cannot be told (nothing
  /// there, no right to look).
  virtual std::optional<FileIdentity> identity(const std::string& path) = 0;
  /// `path` made absolute from the current directory, with the symbolic links of the part that
  /// exists resolved: the place a mount or a service's setting for it names.
  virtual std::string canonical_path(const std::string& path) = 0;
  /// What is at `path`, through a symbolic link; an error other than "not there" is a Failure.
  virtual FileStatus status(const std::string& path) = 0;
  /// True when the process may write the file at `path`, or, for a directory, make a file in it.
  virtual bool may_write(const std::string& path) = 0;
  /// True when anyone but the current user could change what is at `path`: it belongs to
  /// another user, or its group or others may write it.
  virtual bool writable_by_others(const std::string& path) = 0;
  /// The file a rewrite of `path` replaces: `path` itself, or the end of its chain of symbolic
  /// links, under the one link rule of replace_file(): a link someone other than the current
  /// user and root could have placed could send the write anywhere they choose, so it is
  /// refused with a Failure.
  virtual std::string rewrite_target(const std::string& path) = 0;
  /// Where a bulletin written to `path` goes when a symbolic link there is the user's own, to
  /// follow (ReplaceOptions::follow_own_link): the regular file it leads to; nullopt when `path`
  /// is no such link, and always where links are not followed so. Such a link to anything else
  /// is a Failure, as for the write.
  virtual std::optional<std::string> own_link_target(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  /// The directories a write to `path` walks whose entries users other than the current one and
  /// root can change (a link at the end kept, not followed); a link on the way that the link
  /// rule does not follow is a Failure.
  virtual std::vector<std::string> shared_directories(const std::string& path) = 0;
  /// The files in `directory` that killed rewrites left: of the temporary files' naming,
  /// regular, and last written more than kStaleAfterSeconds ago.
  virtual std::vector<std::string> stale_temporaries(const std::string& directory) = 0;
  /// When `directory` is on a file system whose locks may be granted on this machine alone (a
  /// FUSE file system; NFS or SMB mounted with local locks), what it is, in a few words.
  virtual std::optional<std::string> locks_stay_local(const std::string& directory) = 0;
  /// The length of `directory`'s full path where it is too long to be a program's current
  /// directory, so that no program can be started in it (Windows); nothing elsewhere.
  virtual std::optional<std::size_t> too_long_to_start_in(const std::string&) {
    return std::nullopt;
  }
  /// What the file system holding `directory` has left for the current user; nothing when it
  /// cannot be asked. A user's quota is not seen.
  virtual std::optional<FreeSpace> free_space(const std::string&) { return std::nullopt; }
  /// What to change so that the writes may_write() refused go through, where that is not the
  /// file's own rights (a sandbox around the run); nothing otherwise.
  virtual std::optional<std::string> write_advice() { return std::nullopt; }
};

/// The host's files.
std::unique_ptr<FileProbe> make_system_file_probe();

}  // namespace bbsquote::tool
