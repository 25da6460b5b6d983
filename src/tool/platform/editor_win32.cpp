/*
 * Puts the text to edit in a new file in the temporary directory, runs an editor on it, reads back
 * what the editor left and deletes the file. The path in PrivateFile links these steps:
 * make_private_file sets it and the others work from it, opening the file afresh by name. No
 * handle stays open while the editor runs, so the editor is free to rewrite or replace the file.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editor_platform.h"
#include "failure.h"
#include "failure_win32.h"
#include "wide_path_win32.h"

namespace bbsquote::tool::platform {

const std::vector<std::string> kFallbackEditors = {"notepad"};

// With no path given, the system's own search order applies; ".exe" is added only to a name
// without an extension, so "notepad" is found as notepad.exe.
bool command_exists(const std::string& command) {
  wchar_t found[MAX_PATH + 1];
  return SearchPathW(nullptr, wide_path(command).c_str(), L".exe", MAX_PATH + 1, found, nullptr) !=
         0;
}

PrivateFile make_private_file(std::string_view text) {
  // The user's own temporary directory, which other users may not read.
  wchar_t directory[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  // Zero means failure; a value above MAX_PATH is the size the buffer would have needed.
  if (length == 0 || length > MAX_PATH)
    throw windows_failure("the temporary directory", GetLastError());
  for (unsigned attempt = 0;; ++attempt) {
    // The time and process number only make a clash unlikely. CREATE_NEW is what keeps an existing
    // file from being overwritten, and `attempt` changes the name for the next try.
    const unsigned long long stamp =
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
    char name[64];
    std::snprintf(name, sizeof name, "bbsquote-edit-%llx-%u.txt", stamp, attempt);
    // The tool's paths are UTF-8, whatever letters the user's directory has.
    const std::string path = narrow_path(directory) + name;
    const std::wstring wide = wide_path(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      // Only a taken name is tried again, up to attempt 100, so at most 101 names are tried.
      if (code == ERROR_FILE_EXISTS && attempt < 100) continue;
      throw windows_failure(path, code);
    }
    DWORD written = 0;
    const bool ok =
        text.size() <= MAXDWORD &&
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    // Read before CloseHandle and DeleteFileW, which can change the last error.
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok) {
      DeleteFileW(wide.c_str());
      throw windows_failure(path, code);
    }
    return {path, {}, -1};
  }
}

std::optional<ReadChunk> open_edited(const PrivateFile& file) {
  // The user's temporary directory is theirs alone: the name leads to the file the editor left.
  HANDLE handle = CreateFileW(wide_path(file.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
    throw windows_failure(file.path, code);
  }
  // The reader and its copies share the handle, which is closed when the last of them goes.
  std::shared_ptr<void> owned(handle, CloseHandle);
  return [owned, path = file.path](std::span<char> buffer) {
    DWORD got = 0;
    // One call reads at most 1 MiB (1 << 20), so a 3 MiB buffer is not filled at once. A short
    // count is not the end of the file; a count of 0 is.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1 << 20));
    if (!ReadFile(owned.get(), buffer.data(), wanted, &got, nullptr)) {
      throw windows_failure(path, GetLastError());
    }
    return static_cast<std::size_t>(got);
  };
}

void remove_private_file(PrivateFile& file) {
  DeleteFileW(wide_path(file.path).c_str());
}

std::optional<std::string> run_editor(const std::string& command, PrivateFile& file) {
  const std::string& path = file.path;
  // The command comes from the environment in the ANSI code page, the path is the tool's UTF-8.
  const int n =
      MultiByteToWideChar(CP_ACP, 0, command.data(), static_cast<int>(command.size()), nullptr, 0);
  std::wstring line(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, command.data(), static_cast<int>(command.size()), line.data(), n);
  // The quotes keep a path with spaces as one argument.
  line += L" \"" + wide_path(path) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
  // application name given, the program is taken from the start of that line.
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
