// An in-memory file system for tests and fuzzers: it records what was done to it and fails where
// it is told to.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "failure.h"
#include "file_system.h"

namespace bbsquote::testing {

/// An in-memory file system that records what was done to it and fails where told to.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;  ///< path → content; "dir/name" for subdirectories
  std::set<std::string> directories;         ///< directories other than the current one
  std::map<std::string, std::string> refuse_open;  ///< path → reason for open and size
  std::set<std::string> refuse_write;              ///< writes to these paths fail
  std::set<std::string> links;                     ///< paths that are symbolic links
  std::set<std::string> others_may_write;          ///< paths others could change
  std::set<std::string> locked_elsewhere;          ///< another program holds these files' lock
  bool list_in_reverse = false;     ///< a directory's order is the file system's, not sorted
  std::vector<std::string> events;  ///< "open PATH", "remove PATH", "replace PATH"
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
    if (list_in_reverse) return {names.rbegin(), names.rend()};
    return {names.begin(), names.end()};
  }

  bool exists(const std::string& path) override {
    return files.contains(path) || directories.contains(path) || links.contains(path);
  }

  bool is_link(const std::string& path) override { return links.contains(path); }

  bool writable_by_others(const std::string& path) override {
    return others_may_write.contains(path);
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
    if (mode != OpenMode::read && links.contains(path))
      throw Failure(path + ": Is a symbolic link");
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
    links.erase(path);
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
    void append(std::string_view bytes) override { write_at(content().size(), bytes); }
    bool lock(std::chrono::milliseconds) override {
      fs_.events.push_back("lock " + path_);
      return !fs_.locked_elsewhere.contains(path_);
    }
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

}  // namespace bbsquote::testing
