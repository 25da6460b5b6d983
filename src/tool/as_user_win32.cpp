/*
 * Refuses every request to run a check as another user by throwing, without calling the function
 * given.
 */
#include "as_user.h"
#include "failure.h"

namespace bbsquote::tool {

Answer answer_as_user(const std::string&, const std::function<Answer()>&,
                      std::chrono::milliseconds) {
  throw Failure("--user is not available on Windows: run the check as the user who runs bbsquote");
}

}  // namespace bbsquote::tool
