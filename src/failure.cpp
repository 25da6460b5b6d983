#include "failure.h"

#include <cstring>

namespace bbsquote {

Failure system_failure(std::string_view path, int errnum) {
  std::string message(path);
  message += ": ";
  message += std::strerror(errnum);
  return Failure(message);
}

Failure Failure::after_change(const std::string& what_failed, std::string_view change) {
  std::string message(change.empty() ? std::string_view("the change is made") : change);
  message += ", but ";
  message += what_failed;
  Failure failure(message);
  failure.what_failed_ = what_failed;
  return failure;
}

}  // namespace bbsquote
