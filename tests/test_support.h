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

namespace bbsquote::testing {

/// An in-memory file system that records what was done to it and fails where told to.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;  ///< path → content; "dir/name" for subdirectories
  std::set<std::string> directories;         ///< directories other than the current one
  std::map<std::string, std::string> refuse_open;  ///< path → reason for open and size
  std::set<std::string> refuse_write;              ///< writes to these paths fail
  std::vector<std::string> events;                 ///< "open PATH", "remove PATH", "replace PATH"
  int open_now = 0;
  int most_open = 0;  ///< the most files open at one moment

  std::vector<std::string> list_directory(const std::string& directory) override {
    if (!directory.empty() && !directories.contains(directory)) {
      throw Failure(directory + ": No such file or directory");
    }
    const std::string prefix = directory.empty() ? "" : directory + "/";
    std::set<std::string> names;
    auto add = [&](const std::string& path) {
      if (path.size() > prefix.size() && path.starts_with(prefix)) {
        const std::string rest = path.substr(prefix.size());
        names.insert(rest.substr(0, rest.find('/')));
      }
    };
    for (const auto& [path, content] : files) add(path);
    for (const auto& path : directories) add(path);
    return {names.begin(), names.end()};
  }

  bool exists(const std::string& path) override {
    return files.contains(path) || directories.contains(path);
  }

  std::optional<std::uint64_t> regular_file_size(const std::string& path) override {
    check(path);
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second.size();
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    events.push_back("open " + path);
    check(path);
    if (!files.contains(path)) {
      if (mode == OpenMode::read) throw Failure(path + ": No such file or directory");
      const auto slash = path.rfind('/');
      if (slash != std::string::npos && !directories.contains(path.substr(0, slash))) {
        throw Failure(path + ": No such file or directory");
      }
      files[path];
    }
    most_open = std::max(most_open, ++open_now);
    return std::make_unique<MemoryFile>(*this, path);
  }

  void remove(const std::string& path) override {
    events.push_back("remove " + path);
    if (files.erase(path) == 0) throw Failure(path + ": No such file or directory");
  }

  void replace(const std::string& path, std::string_view content) override {
    events.push_back("replace " + path);
    if (refuse_write.contains(path)) throw Failure(path + ": No space left on device");
    files[path] = std::string(content);
  }

 private:
  class MemoryFile final : public File {
   public:
    MemoryFile(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    ~MemoryFile() override {
      if (open_) --fs_.open_now;
    }
    std::uint64_t size() override { return content().size(); }
    std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
      const std::string& c = content();
      if (offset >= c.size()) return 0;
      const std::size_t n = std::min<std::size_t>(out.size(), c.size() - offset);
      std::copy_n(c.data() + offset, n, out.data());
      return n;
    }
    void write_at(std::uint64_t offset, std::string_view bytes) override {
      if (fs_.refuse_write.contains(path_)) throw Failure(path_ + ": No space left on device");
      std::string& c = content();
      if (c.size() < offset + bytes.size()) c.resize(offset + bytes.size(), '\0');
      c.replace(offset, bytes.size(), bytes);
    }
    void truncate(std::uint64_t size) override { content().resize(size); }
    void close() override {
      if (open_) --fs_.open_now;
      open_ = false;
    }

   private:
    std::string& content() { return fs_.files.at(path_); }
    MemoryFileSystem& fs_;
    std::string path_;
    bool open_ = true;
  };

  void check(const std::string& path) {
    const auto it = refuse_open.find(path);
    if (it != refuse_open.end()) throw Failure(path + ": " + it->second);
  }
};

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
         << "first difference at byte " << i << " (expected " << expected.size()
         << " bytes, got " << actual.size() << ")\n  expected:" << hex_window(expected, i)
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

/// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bbsquote-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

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
