// The lock that keeps the board's writers apart, on one machine and across a directory that
// several machines share: an exclusive byte-range lock, far beyond any data, on a lock file of
// the tool's own in the board directory (and, for a log line, on error.dat itself). Linux and
// Windows take the same range of the same file, so nodes of both kinds on one share keep each
// other out; network file systems carry such locks to the server, as they do not carry flock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "path_parts.h"

namespace bbsquote {

/// The lock file: never removed, readable and writable by the board's owner and group only
/// (whoever can open it could hold a lock and keep the tool out).
inline constexpr std::string_view kBoardLockName = "bbsquote-tool.lock";

/// Where every lock lies in its file. A share may enforce byte-range locks on reads and writes,
/// so the range is one that no one reads or writes.
inline constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kLockLength = 1;

/// Held while the board's other writers are kept out; released when destroyed.
class BoardLock {
 public:
  virtual ~BoardLock() = default;
};

/// The lock file's path in `directory`.
inline std::string board_lock_path(const std::string& directory) {
  return directory == "." || directory.empty() ? std::string(kBoardLockName)
                                               : path_in(directory, kBoardLockName);
}

}  // namespace bbsquote
