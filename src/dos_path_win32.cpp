#include "dos_path.h"
#include "failure.h"

namespace bbsquote {

// Windows reads DOS names natively: drive letters, backslashes and any letter case.
std::string find_dos_name(FileSystem&, std::string_view name) {
  return std::string(name);
}

std::string host_path(FileSystem&, std::string_view dos_path) {
  for (const char c : dos_path) {
    if (static_cast<unsigned char>(c) < 0x20) {
      throw Failure(std::string(dos_path) + ": Invalid path (control character)");
    }
  }
  if (dos_path.empty()) throw Failure("empty path");
  return std::string(dos_path);
}

}  // namespace bbsquote
