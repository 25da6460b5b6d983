// Fakes of the run's four interfaces, and helpers that make failing byte comparisons readable.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "console.h"
#include "failure.h"
#include "file_system.h"
#include "keyboard.h"
#include "testing/memory_file_system.h"
#include "testing/temp_dir.h"

namespace bbsquote::testing {

/// Records every console operation as one line of text: "clear", "move R C", "colour F B",
/// "line TEXT", "report TEXT".
class RecordingConsole final : public Console {
 public:
  std::vector<std::string> events;
  void clear() override { events.emplace_back("clear"); }
  void move_to(int row, int column) override {
    events.push_back("move " + std::to_string(row) + " " + std::to_string(column));
  }
  void set_colour(int foreground, int background) override {
    events.push_back("colour " + std::to_string(foreground) + " " + std::to_string(background));
  }
  void write_line(std::string_view text) override { events.push_back("line " + std::string(text)); }
  void report(std::string_view message) override {
    events.push_back("report " + std::string(message));
  }
};

class FakeKeyboard final : public Keyboard {
 public:
  std::vector<std::chrono::milliseconds> waits;
  std::function<void()> during_wait;  ///< called in each wait, to look at what the run holds then
  bool wait_for_key(std::chrono::milliseconds timeout) override {
    waits.push_back(timeout);
    if (during_wait) during_wait();
    return false;
  }
};

class FixedClock final : public Clock {
 public:
  std::uint32_t now = 0;
  std::uint32_t hundredths_since_midnight() override { return now; }
};

/// `bytes` as hex and printable text around `offset`, for failure messages.
std::string hex_window(std::string_view bytes, std::size_t offset);

/// `bytes` with controls, backslashes and bytes outside ASCII as \xNN, for failure messages.
std::string escaped(std::string_view bytes);

/// The name of a table's case as a test of its own: its place in the table and its words, with
/// what a test name may not hold as '_'.
std::string case_name(std::size_t index, std::string_view words);

/// Success when the two byte strings are equal; else where they first differ, in hex.
/// What the Failure that `f` throws says, or "(no failure)".
std::string failure_of(const std::function<void()>& f);

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

/// The names in `directory`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& directory);

/// Someone of a shared board's group who is not its operator, and that group: ids no account
/// need hold, which a test as root gives to what the neighbour makes.
inline constexpr unsigned kNeighbourUid = 4242;
inline constexpr unsigned kBoardGid = 4243;

/// Makes `directory` one that the members of its group may change (mode 2775), as a board shared
/// with co-sysops is; as root, of the neighbour's group.
void share_with_group(const std::filesystem::path& directory);

/// A symbolic link at `at` to `target`: the neighbour's where the test runs as root, else the
/// user's own.
void neighbours_link(const std::filesystem::path& target, const std::filesystem::path& at);

/// True when a regular file directly in `directory` holds `bytes`.
bool any_file_holds(const std::filesystem::path& directory, std::string_view bytes);

/// Sets the last-written time of `path` (a link itself, not its target) `by` into the past.
void age(const std::filesystem::path& path, std::chrono::seconds by);

/// A hold on the programs' lock range (board_lock.h) of the file at `path`, as another process
/// would hold it: shared or exclusive, taken at once, let go when released or destroyed. The
/// file is opened for reading only when shared (all a shared lock needs), and made when missing.
class RangeLock {
 public:
  explicit RangeLock(const std::filesystem::path& path, bool shared = false);
  ~RangeLock() { release(); }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;
  /// Whether the lock is held; false when another holds a lock that keeps this one out.
  bool held() const { return held_; }
  void release();

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace bbsquote::testing
