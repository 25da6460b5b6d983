#include <windows.h>

#include "as_user.h"
#include "failure.h"
#include "wide_path_win32.h"

namespace bbsquote::tool {

Answer answer_as_user(const std::string&, const std::function<Answer()>&,
                      std::chrono::milliseconds) {
  throw Failure("--user is not available on Windows: run the check as the user who runs bbsquote");
}

std::string grant_write_command(const std::string& path) {
  wchar_t name[257] = {};
  DWORD size = 257;
  const std::string user = GetUserNameW(name, &size) ? narrow_path(name) : "%USERNAME%";
  return "icacls \"" + path + "\" /grant \"" + user + "\":M";
}

}  // namespace bbsquote::tool
