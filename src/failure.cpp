/*
 * Builds failure messages from a path or a failed step and the reason, so that callers word them
 * alike.
 */
#include "failure.h"

#include <cstring>

namespace bbsquote {

Failure system_failure(std::string_view path, int errnum) {
  std::string message(path);
  message += ": ";
  message += std::strerror(errnum);
  return Failure(message);
}

std::string_view not_regular_words(NotRegular what) {
  switch (what) {
    case NotRegular::link:
      return "Is a symbolic link";
    case NotRegular::directory:
      return "Is a directory";
    case NotRegular::other_names:
      return "Has other names (hard links)";
    case NotRegular::other:
      break;
  }
  // NotRegular::other ends here, as does a value outside the enumerators.
  return "Not a regular file";
}

Failure not_regular_failure(std::string_view path, NotRegular what) {
  std::string message(path);
  message += ": ";
  message += not_regular_words(what);
  return Failure(message);
}

Failure lock_failure(std::string_view path, std::string_view why) {
  std::string message(path);
  message += ": ";
  message += why;
  // The constant brings its own comma, so `why` must end without punctuation.
  message += kLockCannotBeTaken;
  return Failure(message);
}

Failure Failure::after_change(const std::string& what_failed, std::string_view change) {
  std::string message(change.empty() ? std::string_view("the change is made") : change);
  message += ", but ";
  message += what_failed;
  Failure failure(message);
  // change_made() tests this text, so an empty `what_failed` would read as no change made.
  failure.what_failed_ = what_failed;
  return failure;
}

}  // namespace bbsquote
