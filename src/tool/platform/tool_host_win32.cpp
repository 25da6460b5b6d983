/*
 * Bridges the tool's UTF-8 strings and the wide Windows calls: arguments are read from the
 * process's own wide command line, not from argv, and paths are widened before use.
 */
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "failure.h"
#include "tool_host.h"
#include "wide_path_win32.h"

namespace bbsquote::tool {

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // Given -1 as the length, the call counts the closing null too: "abc" gives n = 4 and a string
    // of 3.
    std::string arg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}

void prepare_standard_streams() {
  SetConsoleOutputCP(CP_UTF8);
  // Binary mode keeps the C runtime from translating line ends in the bytes passed through.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

void change_directory(const std::string& path) {
  if (::_wchdir(wide_path(path).c_str()) != 0) throw system_failure(path, errno);
}

std::FILE* open_named(const std::string& path, const char* mode) {
  return ::_wfopen(wide_path(path).c_str(), wide_path(mode).c_str());
}

}  // namespace bbsquote::tool
