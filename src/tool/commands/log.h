// error.dat, the generator's log of failed runs, as an operator reads it and empties it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "file_system.h"

namespace bbsquote::tool {

/// The lines a log shows unless told otherwise.
inline constexpr std::size_t kLogLinesShown = 10;

/// How much of a log's end is read: as a run reads only its last 128 bytes, a log of any size (a
/// sparse one of exabytes) is answered at once, in little memory.
inline constexpr std::uint64_t kLogTailRead = 1 << 16;

/// What the end of a log holds, from its last kLogTailRead bytes at most.
struct LogTail {
  std::uint64_t size = 0;         ///< the whole file's length
  std::uint64_t read = 0;         ///< the bytes read at its end, all of them when read == size
  std::size_t lines = 0;          ///< the line ends among them
  bool all_zero = false;          ///< those bytes are all 0x00 (none read: false)
  std::vector<std::string> last;  ///< the last lines, without their line ends, as stored; each
                                  ///< cut short, and the first cut at its front where the read
                                  ///< began inside it
};

/// The tail of the open log `file`, keeping its last `count` lines.
LogTail read_log_tail(File& file, std::size_t count);

/// The tail of error.dat, keeping its last `count` lines; nullopt when there is no such file.
std::optional<LogTail> run_log(Context& context, std::size_t count);

/// Empties error.dat in place, under the board's lock and the lock that the generator takes to
/// add a line, held only to read the tail and cut the file, so that no run gives up waiting for it
/// meanwhile and no line it adds is lost; returns the tail that was cleared, or nullopt when there
/// is no such file (none is made). Without the lock in a few seconds, a Failure, and nothing is
/// changed.
std::optional<LogTail> run_clear_log(Context& context);

/// What the log at `path` holds, for a person: its lines (or its bytes and the lines of its tail),
/// or what it holds when it holds no line.
std::string log_holds(const std::string& path, const LogTail& tail);

/// Declares log.
void setup_log(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
