// What a run of the generator did, in the words its operator reads: check's verdict and the
// line bbsquote-tool run prints say it alike, each failure with what to do about it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cp437.h"
#include "run_sequence.h"

namespace bbsquote::tool {

/// A failed run, as its words take it.
struct FailedRun {
  const RunOutcome& outcome;
  const BoardPaths& board;
  bool emptied = false;       ///< the file the screen names was empty, and the run removes it
  bool path_refused = false;  ///< the output path itself was refused
  /// What to change instead of the file's rights, where the probe knows it (a sandbox).
  std::optional<std::string> advice = std::nullopt;
};

/// What failed and what to do about it, in one line.
std::string failure_words(const FailedRun& run, const Cp437Codec& codec);

/// "no space left on the file system of DIR", with what to do about it; `inodes` when it is the
/// files it may hold that ran out.
std::string no_space_words(const std::string& directory, bool inodes);

/// `path` made absolute, for a person to find it.
std::string absolute_path(const std::string& path);

/// "wrote PATH: quote 17 of 1,234".
std::string success_words(const std::string& shown_path, int quote, int pool);

/// Syslog priorities, as the journal reads them.
enum class Priority { error = 3, info = 6 };

/// `line` with "<N>" in front where its stream is the journal.
std::string journal_line(std::string_view line, Priority priority, bool journal);

}  // namespace bbsquote::tool
