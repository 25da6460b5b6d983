/*
 * Makes a new file for the text to be edited, runs the editor on it until that process ends, and
 * removes it, through the wide Windows calls. Paths come in and go out as UTF-8 and are widened
 * for each call. Failing to make the file or to start the editor throws.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "editor_platform.h"
#include "failure.h"
#include "failure_win32.h"
#include "wide_path_win32.h"

namespace bbsquote::tool::platform {

const char* const kDefaultEditor = "notepad";

std::string make_private_file(std::string_view text) {
  // The user's own temporary directory, which other users may not read.
  wchar_t directory[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  // GetTempPathW returns the length without the final null when the path fits and the size it
  // needs otherwise, so more than MAX_PATH means directory holds no path.
  if (length == 0 || length > MAX_PATH)
    throw windows_failure("the temporary directory", GetLastError());
  for (unsigned attempt = 0;; ++attempt) {
    const unsigned long long stamp =
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
    char name[64];
    std::snprintf(name, sizeof name, "bbsquote-edit-%llx-%u.txt", stamp, attempt);
    // The tool's paths are UTF-8, whatever letters the user's directory has.
    const std::string path = narrow_path(directory) + name;
    const std::wstring wide = wide_path(path);
    // CREATE_NEW fails where the name is taken, so no existing file is written over; the next
    // attempt number then gives another name, up to attempt 100.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS && attempt < 100) continue;
      throw windows_failure(path, code);
    }
    DWORD written = 0;
    const bool ok =
        text.size() <= MAXDWORD &&
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    // Read before CloseHandle and DeleteFileW, which may set an error of their own.
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok) {
      DeleteFileW(wide.c_str());
      throw windows_failure(path, code);
    }
    return path;
  }
}

void remove_private_file(const std::string& path) {
  DeleteFileW(wide_path(path).c_str());
}

std::optional<std::string> run_editor(const std::string& command, const std::string& path) {
  // The command comes from the environment in the ANSI code page, the path is the tool's UTF-8.
  const int n =
      MultiByteToWideChar(CP_ACP, 0, command.data(), static_cast<int>(command.size()), nullptr, 0);
  // Sized by the first call, filled by the second. With an explicit length no final null is
  // counted, so the quoted path can follow directly.
  std::wstring line(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, command.data(), static_cast<int>(command.size()), line.data(), n);
  line += L" \"" + wide_path(path) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // With no program name given, Windows takes the program from the start of line, so the command
  // may carry options. CreateProcessW may write to that buffer, so it cannot be a constant.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    throw windows_failure(command, GetLastError());
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (!known) throw windows_failure(command, GetLastError());
  if (code == 0) return std::nullopt;
  return "status " + std::to_string(code);
}

}  // namespace bbsquote::tool::platform
