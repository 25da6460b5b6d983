/*
 * Supplies the Windows side of checking as another user, which it refuses, and of the advice on a
 * refused write: the command that would grant it and the system's wordings for it.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "as_user.h"
#include "failure.h"
#include "failure_win32.h"
#include "wide_path_win32.h"

namespace bbsquote::tool {

Answer answer_as_user(const std::string&, const std::function<Answer()>&,
                      std::chrono::milliseconds) {
  throw Failure("--user is not available on Windows: run the check as the user who runs bbsquote");
}

std::string grant_write_command(const std::string& path) {
  // cmd's commands take the system's own separator.
  std::string shown = path;
  // Only the displayed copy changes; the attributes are read through `path` as given.
  std::replace(shown.begin(), shown.end(), '/', '\\');
  // The read-only attribute refuses every user, whatever the ACL grants.
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  // Directories are left out because Windows does not enforce this attribute on them.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "attrib -r \"" + shown + "\"";
  }
  wchar_t name[257] = {};
  DWORD size = 257;
  // If the name cannot be had, cmd fills in %USERNAME% when the command is run.
  const std::string user = GetUserNameW(name, &size) ? narrow_path(name) : "%USERNAME%";
  return "icacls \"" + shown + "\" /grant \"" + user + "\":M";
}

std::vector<std::string> write_refused_words() {
  std::vector<std::string> words;
  for (const int errnum : {EACCES, EPERM}) words.push_back(system_failure("", errnum).what());
  // Windows words its own error differently from errno's text, so both forms are listed.
  words.push_back(windows_failure("", ERROR_ACCESS_DENIED).what());
  for (std::string& each : words) each.erase(0, 2);  // the ": " after the empty path
  return words;
}

}  // namespace bbsquote::tool
