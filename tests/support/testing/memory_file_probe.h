// What the tool asks of a file, answered over the in-memory file system: for the tool's services
// that take a probe, and for the commands' in-memory board.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_probe.h"
#include "testing/memory_file_system.h"

namespace bbsquote::testing {

/// What the tool asks of a file, answered from a MemoryFileSystem: its files are regular files,
/// its directories (and "." and "") directories; the sets below say what else.
class MemoryFileProbe final : public tool::FileProbe {
 public:
  explicit MemoryFileProbe(MemoryFileSystem& files) : files_(files) {}
  std::set<std::string> other_kinds;       ///< a FIFO or device at these paths
  std::set<std::string> read_only;         ///< the process may not write these
  std::set<std::string> others_may_write;  ///< paths others could change
  std::set<std::string>
      shared;  ///< directories whose entries others could change, on a write's way
  std::map<std::string, std::uint64_t> names;  ///< hard links to a file, when more than one
  std::optional<std::string> local_locks;      ///< what locks_stay_local() says of any directory
  std::map<std::string, std::string> same_as;  ///< a path that reaches the file at another
  std::string current_directory = "/board";    ///< what relative paths are taken from

  std::optional<FileIdentity> identity(const std::string& path) override {
    const auto alias = same_as.find(path);
    const std::string& reached = alias == same_as.end() ? path : alias->second;
    if (status(reached).kind == tool::FileStatus::Kind::missing) return std::nullopt;
    return FileIdentity{1, std::hash<std::string>()(reached)};
  }
  /// Lexical alone: links are not resolved in memory.
  std::string canonical_path(const std::string& path) override {
    const std::filesystem::path given(path);
    const auto absolute = given.is_absolute() ? given : current_directory / given;
    std::string normal = absolute.lexically_normal().generic_string();
    if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
    return normal;
  }

  tool::FileStatus status(const std::string& path) override {
    using Kind = tool::FileStatus::Kind;
    tool::FileStatus status;
    if (other_kinds.contains(path)) {
      status.kind = Kind::other;
    } else if (files_.files.contains(path)) {
      status.kind = Kind::regular;
    } else if (path == "." || path.empty() || files_.directories.contains(path)) {
      status.kind = Kind::directory;
    }
    if (const auto it = names.find(path); it != names.end()) status.names = it->second;
    return status;
  }
  bool may_write(const std::string& path) override { return !read_only.contains(path); }
  bool writable_by_others(const std::string& path) override {
    return others_may_write.contains(path);
  }
  std::map<std::string, std::string> targets;  ///< path → what a rewrite of it writes, if not it
  std::string rewrite_target(const std::string& path) override {
    const auto it = targets.find(path);
    return it == targets.end() ? path : it->second;
  }
  std::vector<std::string> shared_directories(const std::string& path) override {
    std::vector<std::string> found;
    for (const auto& directory : shared) {
      if (path.starts_with(directory + "/") ||
          (directory == "." && path.find('/') == std::string::npos)) {
        found.push_back(directory);
      }
    }
    return found;
  }
  std::map<std::string, std::vector<std::string>> stale;  ///< directory → leftover temporaries
  std::vector<std::string> stale_temporaries(const std::string& directory) override {
    const auto it = stale.find(directory);
    return it == stale.end() ? std::vector<std::string>{} : it->second;
  }
  std::optional<std::string> locks_stay_local(const std::string&) override { return local_locks; }
  std::map<std::string, tool::FreeSpace> space;  ///< what a directory's file system has left
  std::optional<tool::FreeSpace> free_space(const std::string& path) override {
    const auto it = space.find(path);
    if (it != space.end()) return it->second;
    return std::nullopt;
  }

 private:
  MemoryFileSystem& files_;
};

}  // namespace bbsquote::testing
