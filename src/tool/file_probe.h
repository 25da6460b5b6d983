// What check asks of a file without opening it: its kind, its names, whether it may be written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bbsquote::tool {

struct FileStatus {
  enum class Kind { missing, regular, directory, other };
  Kind kind = Kind::missing;
  std::uint64_t names = 1;  ///< hard links to it
};

class FileProbe {
 public:
  virtual ~FileProbe() = default;
  /// What is at `path`, through a symbolic link; an error other than "not there" is a Failure.
  virtual FileStatus status(const std::string& path) = 0;
  /// True when the process may write the file at `path`, or, for a directory, make a file in it.
  virtual bool may_write(const std::string& path) = 0;
};

/// The host's files.
std::unique_ptr<FileProbe> make_system_file_probe();

}  // namespace bbsquote::tool
