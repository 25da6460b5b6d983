#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "failure.h"
#include "file_probe.h"
#include "path_parts.h"
#include "replace.h"
#include "wide_path_win32.h"

namespace bbsquote::tool {
namespace {

class Win32FileProbe final : public FileProbe {
 public:
  std::optional<FileIdentity> identity(const std::string& path) override {
    // Backup semantics open a directory too; no access right is asked for, only its information.
    HANDLE handle = CreateFileW(wide_path(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }

  std::string canonical_path(const std::string& path) override {
    namespace fs = std::filesystem;
    std::error_code ignored;
    return fs::weakly_canonical(fs::absolute(path, ignored), ignored).generic_string();
  }

  FileStatus status(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      throw Failure(path + ": cannot be examined (error " + std::to_string(error) + ")");
    }
    FileStatus status;
    status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileStatus::Kind::directory
                                                               : FileStatus::Kind::regular;
    return status;
  }

  // The rights are the file system's to judge; only a read-only file is known beforehand.
  bool may_write(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
           (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  }

  // Windows grants writes by access lists, which this does not read.
  bool writable_by_others(const std::string&) override { return false; }

  // The tool follows no links on Windows: a reparse point is refused when it is opened.
  std::string rewrite_target(const std::string& path) override { return path; }

  // Windows grants changes by access lists, which this does not read, and follows no links.
  std::vector<std::string> shared_directories(const std::string&) override { return {}; }

  std::vector<std::string> stale_temporaries(const std::string& directory) override {
    std::vector<std::string> found;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(
        wide_path(path_in(directory, std::string(kTemporaryPrefix) + "*")).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return found;
    FILETIME now_time;
    GetSystemTimeAsFileTime(&now_time);
    const auto ticks = [](const FILETIME& t) {
      return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    const std::uint64_t now = ticks(now_time);
    do {
      const std::string name = narrow_path(entry.cFileName);
      const std::uint64_t written = ticks(entry.ftLastWriteTime);
      if (is_temporary_name(name) &&
          (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
              0 &&
          written + kStaleAfterSeconds * kTicksPerSecond < now) {
        found.push_back(name);
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    std::sort(found.begin(), found.end());
    return found;
  }

  // Windows's own SMB client carries byte-range locks to the server.
  std::optional<std::string> locks_stay_local(const std::string&) override { return std::nullopt; }

  // A current directory holds MAX_PATH characters with its closing backslash and the nul, long
  // paths or not.
  std::optional<std::size_t> too_long_to_start_in(const std::string& directory) override {
    const std::wstring wide = wide_path(directory);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (n == 0) return std::nullopt;
      if (n < full.size()) {
        full.resize(n);
        break;
      }
      full.resize(n);
    }
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    if (full.size() + 2 <= MAX_PATH) return std::nullopt;
    return full.size();
  }

  std::optional<FreeSpace> free_space(const std::string& directory) override {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(wide_path(directory).c_str(), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    FreeSpace space;
    space.bytes = available.QuadPart;  // what this caller may use, its quota included
    return space;
  }
};

}  // namespace

std::unique_ptr<FileProbe> make_system_file_probe() {
  return std::make_unique<Win32FileProbe>();
}

}  // namespace bbsquote::tool
