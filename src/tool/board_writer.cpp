/*
 * Replaces a board file while holding the lock of the directory it lies in. A rewrite first finds
 * the file that the path leads to, then waits for that directory's lock, and only then reads the
 * old bytes and swaps in the new ones. The lock is held until the rewrite returns or throws.
 */
#include "board_writer.h"

#include <cstdio>

#include "cp437.h"
#include "path_parts.h"
#include "record_file.h"
#include "retry.h"

namespace bbsquote::tool {
namespace {

std::string seconds(std::chrono::milliseconds time) {
  char text[32];
  const double s = static_cast<double>(time.count()) / 1000.0;
  // A whole number of seconds is shown without a decimal: 5000 ms gives "5 seconds", 1500 ms "1.5
  // seconds".
  std::snprintf(text, sizeof text, time.count() % 1000 == 0 ? "%.0f" : "%.1f", s);
  return std::string(text) + (time == std::chrono::seconds(1) ? " second" : " seconds");
}

}  // namespace

std::unique_ptr<BoardLock> BoardWriter::lock_board(const std::string& directory) {
  // The name for messages: "." becomes the board as the user named it, and a relative directory is
  // put behind that name unless the board is "." itself.
  const std::string shown = directory == "." ? wait_.board
                            : wait_.board == "." || directory.starts_with('/')
                                ? directory
                                : path_in(wait_.board, directory);
  if (!told_local_locks_ && wait_.notice) {
    if (const auto local = probe_.locks_stay_local(directory)) {
      told_local_locks_ = true;
      // Said before the first write: the lock it takes keeps out this machine's writers only.
      std::string what;
      for (const char c : *local) {
        what += static_cast<unsigned char>(c) < 0x20 || c == 0x7F
                    ? hex_escape(static_cast<unsigned char>(c))
                    : std::string(1, c);
      }
      wait_.notice("warning: " + shown + " is on " + what +
                   ": its locks may hold on this machine alone, so a command run on another "
                   "machine at the same time is not kept out; run bbsquote-tool on one machine");
    }
  }
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  std::unique_ptr<BoardLock> held;
  // Tried again until the lock is had or the patience runs out. A lock freed before
  // kBoardLockNoticeAfter is taken without a word to the user.
  const bool taken = retry_within(wait_.patience, [&] {
    held = files_.try_lock_board(directory);
    if (held) return true;
    if (!told && wait_.notice &&
        std::chrono::steady_clock::now() - start >= kBoardLockNoticeAfter) {
      told = true;
      wait_.notice(shown + " is locked by another process; waiting up to " +
                   seconds(wait_.patience) + " (--wait SECONDS waits longer)");
    }
    return false;
  });
  if (!taken) throw Failure(shown + " is locked by another process; nothing was written");
  return held;
}

void BoardWriter::rewrite(const std::string& path, std::uint64_t size_limit,
                          const NewContent& new_content, const ChangeInWords& change_in_words,
                          OldBytes old_bytes) {
  std::string target = probe_.rewrite_target(path);
  auto held = lock_board(directory_of(target));
  // A link changed while the lock was awaited: lock where it points now.
  for (std::string now; (now = probe_.rewrite_target(path)) != target;) {
    target = now;
    // Let go before the next lock is awaited, so that this process never holds one directory while
    // waiting for another.
    held.reset();
    held = lock_board(directory_of(target));
  }
  const auto change = [&](File* file) {
    std::optional<std::string> old;
    // The size is checked before anything is read. With OldBytes::unread neither happens, so a
    // file over the limit can still be replaced whole.
    if (file != nullptr && old_bytes == OldBytes::read) {
      const std::uint64_t size = file->size();
      if (size > size_limit) throw oversized_board_file(target, size, size_limit);
      old = read_bytes(*file, 0, static_cast<std::size_t>(size));
    }
    return new_content(std::move(old));
  };
  // A pool is not made again by the next run, as a bulletin is: it must be on disk.
  try {
    files_.rewrite(target, change,
                   {.keep_mode_and_owner = true, .flush_directory = true, .sweep_always = true});
  } catch (const Failure& failure) {
    // A failure before the change took effect goes on as it is; a later one is reworded to say
    // that the change stands.
    if (!failure.change_made()) throw;
    throw Failure::after_change(
        failure.what_failed(),
        change_in_words ? change_in_words() : "the change to " + target + " is made");
  }
}

}  // namespace bbsquote::tool
