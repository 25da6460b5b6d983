// Fakes of the run's four interfaces, and helpers that make failing byte comparisons readable.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clock.h"
#include "console.h"
#include "failure.h"
#include "file_system.h"
#include "keyboard.h"
#include "memory_file_system.h"
#include "temp_dir.h"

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
  bool wait_for_key(std::chrono::milliseconds timeout) override {
    waits.push_back(timeout);
    return false;
  }
};

class FixedClock final : public Clock {
 public:
  std::uint32_t now = 0;
  std::uint32_t hundredths_since_midnight() override { return now; }
};

/// `bytes` as hex and printable text around `offset`, for failure messages.
inline std::string hex_window(std::string_view bytes, std::size_t offset) {
  std::ostringstream out;
  const std::size_t from = offset < 16 ? 0 : offset - 16;
  const std::size_t to = std::min(bytes.size(), offset + 16);
  char buffer[8];
  for (std::size_t i = from; i < to; ++i) {
    std::snprintf(buffer, sizeof buffer, i == offset ? "[%02X]" : " %02X",
                  static_cast<unsigned char>(bytes[i]));
    out << buffer;
  }
  return out.str();
}

/// Success when the two byte strings are equal; else where they first differ, in hex.
inline ::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return ::testing::AssertionFailure()
         << "first difference at byte " << i << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n  expected:" << hex_window(expected, i)
         << "\n  actual:  " << hex_window(actual, i);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// The names in `directory`, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bbsquote::testing
