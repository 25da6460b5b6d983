// The one error type that carries a failed step to the place that handles it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace bbsquote {

/// A step of the run could not be done; what() names the file and the reason.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A Failure for `path` with the system's text for `errnum`.
Failure system_failure(std::string_view path, int errnum);

}  // namespace bbsquote
