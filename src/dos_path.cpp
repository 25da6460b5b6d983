#include "dos_path.h"

#include "failure.h"

namespace bbsquote {

void check_dos_path(std::string_view dos_path) {
  for (const char c : dos_path) {
    if (static_cast<unsigned char>(c) < 0x20) {
      throw Failure(std::string(dos_path) + ": Invalid path (control character)");
    }
  }
  if (dos_path.empty()) throw Failure("empty path");
}

}  // namespace bbsquote
