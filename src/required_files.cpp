#include "required_files.h"

namespace bbsquote {

bool require_file(FileSystem& files, const std::string& path) {
  const auto size = files.regular_file_size(path);
  if (!size) return false;
  if (*size == 0) {
    files.remove(path);
    return false;
  }
  return true;
}

}  // namespace bbsquote
