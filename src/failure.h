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

  /// A failure that came after the change was made, so that making it again would make it
  /// twice: "the change is made, but " and `what_failed`.
  static Failure after_change(const std::string& what_failed, std::string_view change = {});
  bool change_made() const { return !what_failed_.empty(); }
  /// For a failure after the change, what failed, without the change.
  const std::string& what_failed() const { return what_failed_; }

 private:
  std::string what_failed_;
};

/// A Failure for `path` with the system's text for `errnum`.
Failure system_failure(std::string_view path, int errnum);

/// What stands where a regular file was wanted.
enum class NotRegular { link, directory, other, other_names };

/// Its words, the same on every system: "Is a symbolic link", "Is a directory", "Not a regular
/// file", "Has other names (hard links)".
std::string_view not_regular_words(NotRegular what);

/// "PATH: " and not_regular_words().
Failure not_regular_failure(std::string_view path, NotRegular what);

/// What follows why the board's lock file at a path was refused.
inline constexpr std::string_view kLockCannotBeTaken = ", so the board's lock cannot be taken";

/// "PATH: WHY, so the board's lock cannot be taken".
Failure lock_failure(std::string_view path, std::string_view why);

}  // namespace bbsquote
