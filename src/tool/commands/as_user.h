// A question answered by a child process that has become another user, as a service started for
// that user is: its groups, its group and user ids, the current directory entered as it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bbsquote::tool {

/// What the child answered: a text, and yes or no.
struct Answer {
  std::string text;
  bool yes = false;
};

/// How long a check as another user may take: a board of 200,000 files takes a few seconds.
inline constexpr std::chrono::milliseconds kAnswerPatience = std::chrono::minutes(2);

/// Asks `question` in a child process that has taken the groups (initgroups), group id and user
/// id of the user `name` (a name or a number) and entered the current directory again as that
/// user. Needs root; not available on Windows. A Failure in the child, the user unknown, or the
/// directory closed to the user, is a Failure here. The user can stop the child or keep it from
/// ending: a child stopped, or still without an answer after `patience`, is ended, and that is a
/// Failure that says so.
Answer answer_as_user(const std::string& name, const std::function<Answer()>& question,
                      std::chrono::milliseconds patience = kAnswerPatience);

/// The command that lets the current user make and replace files in `path`, for an operator to
/// run: "chown bbs: /srv/bbs/quote", or "chmod u+w FILE" for the user's own; on Windows
/// "attrib -r FILE" for a read-only file, else an icacls grant.
std::string grant_write_command(const std::string& path);

/// The system's own words that end a failure to write which the file's rights refused.
std::vector<std::string> write_refused_words();

}  // namespace bbsquote::tool
