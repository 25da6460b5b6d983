// An in-memory file system for tests and fuzzers: it records what was done to it and fails where
// it is told to.
#pragma once

#include <functional>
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
  std::set<std::string> locked_elsewhere;          ///< another program holds these files' lock
  std::map<std::string, std::string> refuse_lock;  ///< board directory → why no lock can be had
  /// path → why its directory could not be flushed once the file was replaced
  std::map<std::string, std::string> unflushed;
  std::vector<ReplaceOptions> replace_options;  ///< each replace's options, in order
  /// Called as the board's lock in a directory is taken: to change files at that moment.
  std::function<void(const std::string& directory)> on_board_lock;
  bool list_in_reverse = false;     ///< a directory's order is the file system's, not sorted
  std::vector<std::string> events;  ///< "open PATH", "remove PATH", "replace PATH", "lock DIR"
  int listings = 0;                 ///< how often a directory was listed
  int open_now = 0;
  int most_open = 0;  ///< the most files open at one moment

  std::vector<std::string> list_directory(
      const std::string& directory, const std::function<bool(std::string_view)>& keep) override;
  bool exists(const std::string& path) override;
  bool is_link(const std::string& path) override;
  std::optional<RegularFile> regular_file(const std::string& path) override;
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  void remove(const std::string& path) override;
  bool same_file(const std::string& entry, const std::string& path) override;
  Look look(const std::string& path) override;
  std::unique_ptr<BoardLock> try_lock_board(const std::string& directory) override;
  void replace(const std::string& path, std::string_view content,
               const ReplaceOptions& options) override;

 private:
  std::map<std::string, std::uint64_t> ids_;  ///< a file's id, new when a file is made anew
  std::uint64_t next_id_ = 1;
  /// Throws the Failure refuse_open gives for `path`, if any.
  void check(const std::string& path);
};

}  // namespace bbsquote::testing
