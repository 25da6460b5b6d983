// Host paths taken apart by the host's own rules, in one place for both programs, so that what
// the tool checks and what a run writes cannot be two different directories.
#pragma once

#include <string>
#include <string_view>

namespace bbsquote {

#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

/// The directory that holds `path`: "." for a bare name, the root for a name in the root.
inline std::string directory_of(std::string_view path) {
  const auto slash = path.find_last_of(kPathSeparators);
#ifdef _WIN32
  // "C:name" is a name in drive C's current directory.
  if (slash == std::string_view::npos && path.size() >= 2 && path[1] == ':') {
    return std::string(path.substr(0, 2));
  }
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
#else
  const bool root = slash == 0;
#endif
  if (slash == std::string_view::npos) return ".";
  return std::string(path.substr(0, root ? slash + 1 : slash));
}

/// `name` in `directory`.
inline std::string path_in(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && kPathSeparators.find(path.back()) == std::string_view::npos &&
      path.back() != ':') {
    path += kPathSeparators.front();
  }
  path += name;
  return path;
}

}  // namespace bbsquote
