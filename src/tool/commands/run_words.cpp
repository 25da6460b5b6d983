/*
 * Turns the outcome of a generator run into one line for its operator. Failures arrive as text, so
 * the helpers recognise a cause by its beginning, its ending or a phrase within it, cut the path
 * out and choose a remedy. failure_words() takes the cases that depend on the run first (an
 * emptied input, the output's directory, a full disk) and leaves the rest to remedy_for(), which
 * falls back on remedy(). The order of the tests matters, since the first match wins.
 */
#include "run_words.h"

#include <cerrno>
#include <filesystem>

#include "as_user.h"
#include "board_files.h"
#include "failure.h"
#include "path_parts.h"

namespace bbsquote::tool {
namespace {

// The system's own text for `errnum`, as a failure of the run ends with it.
std::string system_words(int errnum) {
  // With an empty subject the message begins with the separator itself, which is cut off to leave
  // the bare words that causes end with.
  const std::string text = system_failure("", errnum).what();
  return text.substr(2);  // past ": "
}

// `cause` without its ending `": " + words`, when it has that ending.
std::optional<std::string> path_before(std::string_view cause, std::string_view words) {
  // With the words "No space left on device", the cause "out.txt: No space left on device" gives
  // "out.txt". The separator is part of the ending, so words that merely close a longer phrase do
  // not match.
  const std::string ending = ": " + std::string(words);
  if (!cause.ends_with(ending)) return std::nullopt;
  return std::string(cause.substr(0, cause.size() - ending.size()));
}

// `cause`'s words between `before` and `after`, when it reads so.
std::optional<std::string> between(std::string_view cause, std::string_view before,
                                   std::string_view after) {
  // "directory /bbs does not exist" gives "/bbs". The first `after` ends the match and what
  // follows it is ignored; an empty `before` makes the match begin at the start of the cause.
  if (!cause.starts_with(before)) return std::nullopt;
  const std::size_t end = cause.find(after, before.size());
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(cause.substr(before.size(), end - before.size()));
}

// Without a remedy the words stand alone, with no dangling colon.
std::string with_remedy(std::string words, const std::optional<std::string>& remedy) {
  return remedy ? words + ": " + *remedy : words;
}

constexpr std::string_view kMountedReadOnly =
    "its file system is mounted read-only (a service's sandbox makes it so outside the unit's "
    "ReadWritePaths=): mount it read-write, or add its directory to ReadWritePaths= with "
    "systemctl edit";

// A write the file's rights or its mount refused: what to do about it.
std::optional<std::string> write_remedy(std::string_view cause) {
  if (const auto directory = between(cause, "directory ", " does not let a new file in")) {
    return grant_write_command(absolute_path(*directory));
  }
  constexpr std::string_view kCannotBeWritten = " cannot be written";
  if (cause.ends_with(kCannotBeWritten)) {
    return grant_write_command(
        absolute_path(std::string(cause.substr(0, cause.size() - kCannotBeWritten.size()))));
  }
  // These causes name the path first and end in the system's words, so the path left over is the
  // one to grant rights on.
  for (const std::string& words : write_refused_words()) {
    if (const auto path = path_before(cause, words)) {
      return grant_write_command(absolute_path(*path));
    }
  }
  if (path_before(cause, system_words(EROFS))) return std::string(kMountedReadOnly);
  return std::nullopt;
}

constexpr std::string_view kAnotherOutput =
    "name another file in the output path (bbsquote-tool init --force --output PATH)";

std::string count_with_commas(int n) {
  const std::string digits = std::to_string(n);
  std::string shown;
  // A comma goes in wherever a multiple of three digits is left: in 1234 that is before the 2,
  // giving 1,234. Leaving out i == 0 keeps 123 from starting with a comma.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) shown += ',';
    shown += digits[i];
  }
  return shown;
}

// A link the link rule refused, or one that leads nowhere a run may write: what to do about it.
std::optional<std::string> link_remedy(std::string_view cause) {
  if (const auto link = between(cause, "", " is a symbolic link owned by another user (")) {
    return "rm " + *link + ", and put the file itself there, or a link of your own";
  }
  constexpr std::string_view kShared =
      " is a symbolic link in a directory other users can change (";
  if (const auto link = between(cause, "", kShared)) {
    // The link's path starts the cause, so its length plus that of the phrase leads to the
    // directory in the parentheses. Where the closing "):" is not found, the advice says "that
    // directory".
    const auto directory = between(cause.substr(link->size() + kShared.size()), "", "):");
    return "rm " + *link + ", and put the file itself there, or keep the path out of " +
           directory.value_or("that directory");
  }
  if (cause.find(" is a symbolic link to no regular file") != std::string_view::npos) {
    return "make the file it leads to, or name the file itself in the output path";
  }
  if (path_before(cause, not_regular_words(NotRegular::link))) {
    return "put the file itself in the link's place";
  }
  if (path_before(cause, system_words(ELOOP))) {
    return "mend the links on its way (ls -l shows where each leads)";
  }
  if (path_before(cause, system_words(ENAMETOOLONG))) {
    return "name a shorter path, or a link of your own to its directory";
  }
  if (path_before(cause, system_words(ENOTDIR))) {
    return "a part of the path is a file: make it a directory, or name another path";
  }
  return std::nullopt;
}

// What to do about a failure whose text is `cause`, where it is one the words know.
std::optional<std::string> remedy(std::string_view cause) {
  // Refused writes are tried before links, and links before the more general phrases; a cause that
  // fits several gets the first remedy.
  if (const auto write = write_remedy(cause)) return write;
  if (const auto link = link_remedy(cause)) return link;
  if (const auto directory = between(cause, "directory ", " does not exist")) {
    return "make it (mkdir " + *directory + "), or name another in the output path";
  }
  if (cause.find(" holds more than ") != std::string_view::npos) {
    return "take quotes out with bbsquote-tool remove";
  }
  if (cause.find(": the bulletin is not written over it") != std::string_view::npos) {
    return std::string(kAnotherOutput);
  }
  return std::nullopt;
}

// What to do about `cause`, which may be about the bulletin the run would write.
std::optional<std::string> remedy_for(std::string_view cause, const FailedRun& run) {
  const auto& output = run.outcome.output;
  const auto ends_in = [cause](NotRegular what) {
    return cause.ends_with(": " + std::string(not_regular_words(what)));
  };
  // The output path, the control file and the quote file can all fail this way, and each needs
  // another remedy, so the path at the start of the cause decides below.
  const bool not_a_file = ends_in(NotRegular::directory) || ends_in(NotRegular::other) ||
                          ends_in(NotRegular::other_names);
  if (run.path_refused || (output && cause.starts_with(*output) && not_a_file)) {
    return std::string(kAnotherOutput);
  }
  // The colon keeps a longer path that merely begins with this one from matching.
  if (not_a_file && cause.starts_with(run.board.control + ":")) {
    return "put the file itself there (bbsquote-tool init makes it)";
  }
  if (not_a_file && cause.starts_with(run.board.quotes + ":")) {
    return "put the file itself there (bbsquote-tool add makes it)";
  }
  // Without the lock phrase find() gives npos and before_lock is the whole cause, so equal sizes
  // mean that the lock is not the matter. With it, the text before the phrase is what the endings
  // are matched against. A refused write there keeps its own remedy; other lock failures are met
  // by removing the file.
  const std::string_view before_lock = cause.substr(0, cause.find(kLockCannotBeTaken));
  if (before_lock.size() < cause.size() && !write_remedy(before_lock)) {
    return "remove it: the next command of bbsquote-tool makes the lock file again";
  }
  return remedy(before_lock);
}

}  // namespace

std::string no_space_words(const std::string& directory, bool inodes) {
  if (inodes) {
    return "no space for a new file left on the file system of " + directory +
           " (no free inode): remove files there; df -i " + directory + " shows it";
  }
  return "no space left on the file system of " + directory +
         ": remove files there or make it larger; df -h " + directory + " shows it";
}

std::string failure_words(const FailedRun& run, const Cp437Codec& codec) {
  const RunOutcome& outcome = run.outcome;
  const bool named_input = outcome.screen == kControlFileName || outcome.screen == kQuoteFileName;
  // Any screen but the control file's counts as the quote file's here.
  const std::string& named =
      outcome.screen == kControlFileName ? run.board.control : run.board.quotes;
  const std::string make = outcome.screen == kControlFileName
                               ? "bbsquote-tool init makes it"
                               : "bbsquote-tool import or add fills it";
  if (named_input && run.emptied) {
    return named + " is empty (the generator would delete it): " + make;
  }
  // A diagnostic stands in for a missing cause only when no screen was shown; with a screen and no
  // cause, the named file is reported missing further down.
  if (outcome.cause || (!outcome.screen && outcome.diagnostic)) {
    const std::string cause = outcome.cause ? *outcome.cause : *outcome.diagnostic;
    // The run's write of a new bulletin, refused by its directory or missing it.
    if (outcome.output) {
      const std::string directory = directory_of(*outcome.output);
      const std::string shown = "directory " + codec.from_cp437_lossy(directory);
      // Only a cause about the output path itself counts; a refusal on another path is left to the
      // general remedies.
      if (path_before(cause, system_words(EACCES)) == *outcome.output) {
        return shown +
               " does not let a new file in: " + grant_write_command(absolute_path(directory));
      }
      const auto missing = path_before(cause, system_words(ENOENT));
      // The system may name either the file or its directory when the directory is not there, so
      // both are read as a missing directory.
      if (missing == *outcome.output || missing == directory) {
        // remedy() has an answer for this sentence, as it has the form its missing-directory test
        // looks for; that is why the result is used without a check.
        return shown + " does not exist: " + *remedy(shown + " does not exist");
      }
    }
    // Handled apart from remedy(), because the advice has to name the file system of the path's
    // directory and not the path.
    if (const auto path = path_before(cause, system_words(ENOSPC))) {
      return no_space_words(codec.from_cp437_lossy(absolute_path(directory_of(*path))), false);
    }
#ifdef EDQUOT
    if (const auto path = path_before(cause, system_words(EDQUOT))) {
      return "the user's quota on the file system of " +
             codec.from_cp437_lossy(directory_of(*path)) +
             " is used up: remove files there or have it raised; quota shows it";
    }
#endif
    const std::string words =
        (run.path_refused ? "output path refused: " : "") + codec.from_cp437_lossy(cause);
    // The remedies are matched against the raw cause, not the converted words, so that its bytes
    // still equal the board's paths. The probe's advice takes over only where a write was refused;
    // for other causes it would not fit.
    const auto write = write_remedy(cause);
    return with_remedy(words, write && run.advice ? run.advice : remedy_for(cause, run));
  }
  if (outcome.screen) return named + " is missing: " + make;
  return codec.from_cp437_lossy(outcome.diagnostic.value_or("no bulletin"));
}

std::string absolute_path(const std::string& directory) {
  std::error_code failed;
  // Normalising works on the text alone: "/bbs/x/../out/" becomes "/bbs/out/" without a look at
  // the disk, and the last slash goes below. The root keeps its slash, being one character long.
  std::string absolute =
      std::filesystem::absolute(directory, failed).lexically_normal().generic_string();
  // A path that cannot be made absolute is shown as it was given, so the message still names
  // something.
  if (failed) return directory;
  if (absolute.size() > 1 && absolute.ends_with('/')) absolute.pop_back();
  return absolute;
}

std::string journal_line(std::string_view line, Priority priority, bool journal) {
  std::string text;
  // An error line becomes "<3>" and the text; on a stream that is not the journal the line stays
  // unchanged.
  if (journal) {
    text += '<';
    text += static_cast<char>('0' + static_cast<int>(priority));  // one digit, 0 to 7
    text += '>';
  }
  text += line;
  return text;
}

std::string success_words(const std::string& shown_path, int quote, int pool) {
  return "wrote " + shown_path + ": quote " + count_with_commas(quote) + " of " +
         count_with_commas(pool);
}

}  // namespace bbsquote::tool
