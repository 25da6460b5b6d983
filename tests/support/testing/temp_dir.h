// A scratch directory for tests and fuzzers that need a real file system.
#pragma once

#include <filesystem>
#include <string_view>

namespace bbsquote::testing {

/// A fresh directory, removed with everything in it when it goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace bbsquote::testing
