// Which file a path reaches, so that a file reached by two paths (a link, a second name) is
// known for one.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace bbsquote::tool {

/// A file's device (or volume) and its number on it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

/// The file at the end of `path`, through symbolic links; nullopt when it cannot be told (no
/// file there, no right to look).
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace bbsquote::tool
