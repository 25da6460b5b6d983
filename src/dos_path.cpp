#include "dos_path.h"

#include "byte_strings.h"
#include "failure.h"

namespace bbsquote {

void check_dos_path(std::string_view dos_path) {
  if (find_control_byte(dos_path) != std::string_view::npos) {
    throw Failure(std::string(dos_path) + ": Invalid path (control character)");
  }
  if (dos_path.empty()) throw Failure("empty path");
}

}  // namespace bbsquote
