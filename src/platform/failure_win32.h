// The Windows side of Failure: a failed call's error code in the system's words.
#pragma once

#include <windows.h>

#include <string>

#include "failure.h"

namespace bbsquote {

/// A Failure for `path` with the system's text for the error `code`.
inline Failure windows_failure(const std::string& path, DWORD code) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) text[--n] = 0;
  return Failure(path + ": " + (n > 0 ? std::string(text) : "error " + std::to_string(code)));
}

}  // namespace bbsquote
