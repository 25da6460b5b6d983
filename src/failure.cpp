#include "failure.h"

#include <cstring>

namespace bbsquote {

Failure system_failure(std::string_view path, int errnum) {
  std::string message(path);
  message += ": ";
  message += std::strerror(errnum);
  return Failure(message);
}

}  // namespace bbsquote
