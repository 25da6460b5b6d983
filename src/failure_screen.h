// The failure path: the failure screen, the line in error.dat and the wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console.h"
#include "dos_path.h"
#include "file_system.h"
#include "keyboard.h"

namespace bbsquote {

/// About five seconds, ending short of them by more than a busy scheduler's lateness.
inline constexpr std::chrono::milliseconds kFailureWait{4970};
/// The longest a run waits for the log's lock.
inline constexpr std::chrono::milliseconds kLogLockPatience{1000};

/// "ERROR Can Not Find " and the file's name.
std::string failure_message(std::string_view tested_file_name);

/// Where a new line goes in a log of `size` bytes whose last bytes are `tail`: at the first
/// end-of-text mark (0x1A) in the last 128 bytes, else at the end.
std::uint64_t log_write_offset(std::uint64_t size, std::string_view tail);

/// The log at `path`, created when missing, opened for a line.
std::unique_ptr<File> open_log(FileSystem& files, const std::string& path);

/// Writes `line` and CR LF into `log` and closes it: over the log's first end-of-text mark
/// (0x1A) among its last 128 bytes, as far as the line reaches, else at the end. The log is never
/// shortened. Concurrent writes do not interleave. When the log's lock cannot be had within
/// kLogLockPatience the line goes in all the same, at the mark or else at the very end.
void append_log_line(File& log, std::string_view line);

/// The two lines of the failure screen, the log line in error.dat, and the wait for a key or
/// kFailureWait. A Failure from here has no second screen: a log that cannot be opened throws at
/// once, a line that cannot be stored only after the wait.
/// `names` finds error.dat.
void fail(FileSystem& files, Console& console, Keyboard& keyboard, DosNames& names,
          std::string_view tested_file_name);

}  // namespace bbsquote
