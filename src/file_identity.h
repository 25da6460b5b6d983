// What tells a file from any other, however many paths reach it.
#pragma once

#include <compare>
#include <cstdint>

namespace bbsquote {

/// A file's device (or volume) and its number on it.
struct FileIdentity {
  std::uint64_t device = 0;  ///< the file system that holds it
  std::uint64_t number = 0;  ///< the file within it: an inode number, a file index
  auto operator<=>(const FileIdentity&) const = default;
};

}  // namespace bbsquote
