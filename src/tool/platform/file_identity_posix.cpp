/*
 * Identifies a file by its device and inode numbers, following links; a path stat cannot examine
 * has none.
 */
#include <sys/stat.h>

#include "file_identity.h"

namespace bbsquote::tool {

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace bbsquote::tool
