// The tool's rewrites of Quote.ctl and Quote.dat: one writer at a time, on every machine that
// shares the board, waiting a bounded time for the others; and a new file that takes the old
// one's place with its mode, owner and links.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "failure.h"
#include "file_probe.h"
#include "file_system.h"
#include "format_limits.h"

namespace bbsquote::tool {

/// Given a board file's bytes (nullopt when there is none), the bytes to replace it with, or
/// nullopt to leave it as it is. The bytes are handed over, so that a rewrite may build on them
/// without a copy.
using NewContent = std::function<std::optional<std::string>(std::optional<std::string> old)>;

/// The change a rewrite made, in words ("the quote is in Quote.dat"), asked for once it is made.
using ChangeInWords = std::function<std::string()>;

/// How long a rewrite waits for the board's lock when another process holds it.
inline constexpr std::chrono::milliseconds kBoardLockPatience{5000};
/// After this long it says what it waits for.
inline constexpr std::chrono::milliseconds kBoardLockNoticeAfter{1000};

/// How a command waits for the board's lock, and whom it tells.
struct LockWait {
  std::chrono::milliseconds patience = kBoardLockPatience;
  /// Told once, after kBoardLockNoticeAfter, what the command is waiting for.
  std::function<void(const std::string&)> notice;
  /// The board directory as the user named it (-C), for the messages.
  std::string board = ".";
};

/// Whether a rewrite is handed the file's bytes.
enum class OldBytes {
  read,
  /// Not read, however long: the rewrite is handed nullopt and makes the whole file anew.
  unread,
};

class BoardWriter {
 public:
  BoardWriter(FileSystem& files, FileProbe& probe, LockWait wait = {})
      : files_(files), probe_(probe), wait_(std::move(wait)) {}
  /// Runs `new_content` on the file at `path` and replaces the file with its result in one step,
  /// with the other writers of the file locked out from the read to the rename; a reader that
  /// takes no lock sees the old file or the new one. The new file keeps the old one's mode, and
  /// its owner and group where the process may set them, and is on disk when this returns. A
  /// symbolic link is written through under FileProbe::rewrite_target's rule. A file longer
  /// than `size_limit` is refused unread. A lock that another process holds for longer than
  /// the wait's patience is a Failure ("DIR is locked by another process; nothing was
  /// written"), as is a place where no lock can be taken. Errors are thrown as Failure; one
  /// that came after the rename (the directory's flush) says so in the words of `change_in_words`,
  /// so that no one makes the change again.
  void rewrite(const std::string& path, std::uint64_t size_limit, const NewContent& new_content,
               const ChangeInWords& change_in_words = nullptr, OldBytes old_bytes = OldBytes::read);

  /// The board's lock in `directory`, for a change that is no rewrite, waited for as rewrite()
  /// waits for it. The first lock taken on a file system whose locks may stay on this machine
  /// (FileProbe::locks_stay_local) is told to the wait's notice as a warning, once.
  std::unique_ptr<BoardLock> lock_board(const std::string& directory);

 private:
  FileSystem& files_;
  FileProbe& probe_;
  LockWait wait_;
  bool told_local_locks_ = false;
};

/// The failure for a board file of `size` bytes, more than `limit`.
inline Failure oversized_board_file(const std::string& path, std::uint64_t size,
                                    std::uint64_t limit) {
  return Failure(oversized_file_message(path, size, limit));
}

}  // namespace bbsquote::tool
