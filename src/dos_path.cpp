/*
 * Refuses unusable paths by throwing, so a normal return means that the path passed all three
 * checks.
 */
#include "dos_path.h"

#include "byte_strings.h"
#include "failure.h"
#include "output_path.h"

namespace bbsquote {

void check_dos_path(std::string_view dos_path) {
  if (find_control_byte(dos_path) != std::string_view::npos) {
    throw Failure(std::string(dos_path) + ": Invalid path (control character)");
  }
  if (dos_path.empty()) throw Failure("empty path");
  // An empty refusal means the path is accepted.
  if (std::string refusal = output_path_refusal(dos_path, PathForm::bulletin, kHostNameRules);
      !refusal.empty()) {
    throw Failure(refusal);
  }
}

}  // namespace bbsquote
