// Every rewrite of a file by another in one step, for both programs: the temporary file beside
// the target, its flush, the rename, the directory's flush, and the clean-up of the temporary
// files that rewrites killed part way left behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bbsquote {

/// How a replace treats the file it replaces and the directory it works in.
struct ReplaceOptions {
  /// The new file takes the old one's mode, and its owner and group where the process may set
  /// them; otherwise it gets the mode of an ordinary new file under the umask.
  bool keep_mode_and_owner = false;
  /// The rename is flushed to disk with the directory before the replace returns. A file system
  /// that offers no such flush is no failure.
  bool flush_directory = false;
  /// Stale temporary files are looked for after every replace, not about one in kSweepOdds.
  bool sweep_always = false;
  /// A symbolic link at the path is followed where the one link rule allows, and what it leads
  /// to is replaced; a link the rule does not follow is a Failure. Without it the link itself
  /// is replaced.
  bool follow_link = false;
  /// A symbolic link at the path that only the user and root could have placed names the file
  /// to replace: the regular file it leads to is replaced in its own directory, the link kept;
  /// such a link to anything else is a Failure, and left as it is. A link anyone else could
  /// have placed is replaced itself. POSIX only: elsewhere the link is replaced.
  bool follow_own_link = false;
  /// What is at the path itself, when it is no link, is replaced only when it is a regular file
  /// the process may write, as an open to write would find: anything else there (a device, a
  /// FIFO, a file made read-only) is a Failure, and stays as it is.
  bool only_writable_file = false;
  /// Windows: when readers that share writing hold the file and so keep the rename out, the
  /// content is written over the file itself (not in one step: a reader may see a part), with
  /// other writers kept out. For a file that is made again soon anyway, such as a bulletin.
  /// Elsewhere readers never keep a rename out, and this does nothing.
  bool write_in_place_when_held = false;
};

/// Replaces the file at `path` with `content` in one step: a reader sees the old file or the new
/// one, never a part; on failure the old file is left as it was and no temporary file stays.
/// Every directory on the way is walked under the one link rule and the work is done in the
/// directory found, whatever is renamed on the path meanwhile. Only a regular file or a new
/// name is replaced: a character device, a FIFO, a socket or a terminal there is written
/// through, as a shell's redirection writes it; a FIFO that nothing reads and a block device
/// are Failures, not a wait and not a disk written over. Errors are thrown as Failure; when only
/// the directory's flush failed, it is one that Failure::change_made() says came after the
/// change. On Windows a rename that other processes' handles refuse is tried again for about a
/// second first.
void replace_file(const std::string& path, std::string_view content,
                  const ReplaceOptions& options = {});

/// Temporary files are this prefix and kTemporaryLetters letters and digits, in the directory of
/// the file they replace.
inline constexpr std::string_view kTemporaryPrefix = ".bbsquote-";
inline constexpr std::size_t kTemporaryLetters = 6;
/// A replace takes milliseconds; a temporary file a minute old was left by one that was killed.
inline constexpr std::int64_t kStaleAfterSeconds = 60;
/// A scheduled run always replaces a bulletin of an earlier minute, so sweeping on every replace
/// would list the directory every time; one replace in this many sweeps, chosen at random, and
/// a leftover still goes within hours on any schedule.
inline constexpr std::uint64_t kSweepOdds = 64;

/// The name of a temporary file drawn from `random`.
std::string temporary_name(std::uint64_t random);

/// True for the names temporary files have had, the older forms of both programs included.
bool is_temporary_name(std::string_view name);

/// Whether a replace that drew `random` sweeps the directory.
inline bool sweep_due(std::uint64_t random, const ReplaceOptions& options) {
  return options.sweep_always || (random >> 40) % kSweepOdds == 0;
}

}  // namespace bbsquote
