// error.dat, the generator's log of failed runs, as an operator reads it and empties it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "command.h"

namespace bbsquote::tool {

/// The lines a log shows unless told otherwise.
inline constexpr std::size_t kLogLinesShown = 10;

struct LogTail {
  bool exists = false;
  std::size_t lines = 0;          ///< every whole line of the file
  std::vector<std::string> last;  ///< the last of them, without their line ends, as stored
};

/// The last `count` whole lines of error.dat and how many it holds in all. The file is read a
/// piece at a time and each line kept is cut short, so a log of any size takes little memory.
LogTail run_log(Context& context, std::size_t count);

/// Empties error.dat in place, under the board's lock and the lock that the generator takes to
/// add a line, so that no line being added meanwhile is lost; returns how many lines it held, or
/// nullopt when there is no such file (none is made). Without the lock in a few seconds, a Failure,
/// and nothing is changed.
std::optional<std::size_t> run_clear_log(Context& context);

/// Declares log.
void setup_log(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
