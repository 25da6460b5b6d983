// The failure path: the failure screen, the line in error.dat and the wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "file_system.h"
#include "keyboard.h"

namespace bbsquote {

inline constexpr std::chrono::milliseconds kFailureWait{5000};
/// The longest a run waits for the log's lock.
inline constexpr std::chrono::milliseconds kLogLockPatience{1000};

/// "ERROR Can Not Find " and the file's name.
std::string failure_message(std::string_view tested_file_name);

/// Where a new line goes in a log of `size` bytes whose last bytes are `tail`: at the first
/// end-of-text mark (0x1A) in the last 128 bytes, else at the end.
std::uint64_t log_write_offset(std::uint64_t size, std::string_view tail);

/// Adds `line` and CR LF to the log at `path` (created when missing), in place of an end-of-text
/// mark where there is one. Concurrent appends do not interleave. When the log's lock cannot be
/// had within kLogLockPatience the line goes at the very end, a mark or not.
void append_log_line(FileSystem& files, const std::string& path, std::string_view line);

/// The two lines of the failure screen, the log line in error.dat, and the wait for a key or
/// kFailureWait. A Failure from here (the log cannot be written) has no second screen.
void fail(FileSystem& files, Console& console, Keyboard& keyboard,
          std::string_view tested_file_name);

}  // namespace bbsquote
