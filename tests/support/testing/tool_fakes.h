// The tool's effects over the in-memory file system: a context for its commands that touches no
// disk.
#pragma once

#include <sstream>
#include <string>

#include "command.h"
#include "testing/memory_file_system.h"
#include "testing/test_support.h"

namespace bbsquote::testing {

/// What check asks of a file, answered from a MemoryFileSystem: its files are regular files,
/// its directories (and "." and "") directories; the sets below say what else.
class MemoryFileProbe final : public tool::FileProbe {
 public:
  explicit MemoryFileProbe(MemoryFileSystem& files) : files_(files) {}
  std::set<std::string> other_kinds;           ///< a FIFO or device at these paths
  std::set<std::string> read_only;             ///< the process may not write these
  std::map<std::string, std::uint64_t> names;  ///< hard links to a file, when more than one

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

 private:
  MemoryFileSystem& files_;
};

/// A rewrite in memory: the old content handed over, the new one put in its place.
class MemoryBoardWriter final : public tool::BoardWriter {
 public:
  explicit MemoryBoardWriter(MemoryFileSystem& files) : files_(files) {}
  void rewrite(const std::string& path, std::uint64_t size_limit,
               const tool::Rewrite& rewrite) override {
    std::optional<std::string> old;
    if (const auto it = files_.files.find(path); it != files_.files.end()) {
      if (it->second.size() > size_limit) {
        throw tool::oversized_board_file(path, it->second.size(), size_limit);
      }
      old = it->second;
    }
    if (const auto content = rewrite(old)) files_.replace(path, *content);
  }

 private:
  MemoryFileSystem& files_;
};

/// A board in memory and a context for the tool's commands on it.
struct MemoryBoard {
  MemoryFileSystem files;
  MemoryFileProbe probe{files};
  MemoryBoardWriter writer{files};
  FixedClock clock;
  tool::Cp437Codec codec{false};
  std::ostringstream out;
  tool::Context context{files, writer, probe, clock, codec, out, [] {}, nullptr, false, {}};
};

}  // namespace bbsquote::testing
