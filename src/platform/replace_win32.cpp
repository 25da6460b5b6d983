#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "board_lock_win32.h"
#include "failure.h"
#include "failure_win32.h"
#include "path_parts.h"
#include "replace.h"
#include "retry.h"
#include "wide_path_win32.h"

namespace bbsquote {
namespace {

using namespace std::chrono_literals;

// Other processes hold a file for moments (a run checking the log, another run's rename, a
// scanner): a replace they refuse is tried again for this long before it gives up.
constexpr auto kPatience = 1000ms;
// Each write in place takes milliseconds; sixteen nodes' turns fit well within this, and a run
// that waits it all after the rename's retries still ends within the five seconds of a run.
constexpr auto kInPlacePatience = 2000ms;

std::uint64_t random_bits() {
  std::uint64_t bits = 0;
  if (!RtlGenRandom(&bits, sizeof bits)) {
    // The clock still makes names that rarely collide; a collision only means another try.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    bits = static_cast<std::uint64_t>(now.QuadPart) * std::uint64_t{0x9E3779B97F4A7C15} ^
           GetCurrentProcessId();
  }
  return bits;
}

std::uint64_t ticks(FILETIME time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
constexpr std::uint64_t kTicksPerSecond = 10'000'000ULL;

// Removes the temporary files in `directory` last written more than a minute before `now`, a
// time on the directory's own file system clock. Best effort: nothing here fails a replace.
void remove_stale_temporaries(const std::string& directory, std::uint64_t now) {
  const std::wstring folder = wide_path(path_in(directory, ""));
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + wide_path(kTemporaryPrefix) + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const bool plain =
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plain && is_temporary_name(narrow_path(entry.cFileName)) &&
        ticks(entry.ftLastWriteTime) + kStaleAfterSeconds * kTicksPerSecond < now) {
      DeleteFileW((folder + entry.cFileName).c_str());
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

void write_whole(HANDLE h, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), want, &n, nullptr)) throw windows_failure(path, GetLastError());
    bytes.remove_prefix(n);
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What another process answers while it holds the file, or is replacing it itself.
bool held_by_another(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Windows before 10 (1709), Wine and some file systems do not know the rename by handle.
bool rename_unknown(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_FUNCTION ||
         code == ERROR_NOT_SUPPORTED || code == ERROR_CALL_NOT_IMPLEMENTED;
}

// The new file, beside the one it replaces, until it takes that one's place.
class Temporary {
 public:
  Temporary(const std::string& directory, const std::string& path) : path_(path) {
    // A leftover of a killed replace may hold any name; another draw finds a free one.
    for (int attempt = 0; handle_ == INVALID_HANDLE_VALUE; ++attempt) {
      random_ = random_bits();
      wide_ = wide_path(path_in(directory, temporary_name(random_)));
      // Once renamed it is the bulletin: it must let readers in while this handle lasts.
      handle_ = CreateFileW(wide_.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      const DWORD code = GetLastError();
      if (handle_ == INVALID_HANDLE_VALUE &&
          ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 100)) {
        throw windows_failure(path, code);
      }
    }
  }
  ~Temporary() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // A read-only file refuses deletion until it is writable again.
    if (!renamed_ && !DeleteFileW(wide_.c_str()) &&
        SetFileAttributesW(wide_.c_str(), FILE_ATTRIBUTE_NORMAL)) {
      DeleteFileW(wide_.c_str());
    }
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  std::uint64_t random() const { return random_; }

  // Writes `content` to disk; returns the time the file system gave the write.
  std::uint64_t write(std::string_view content) {
    write_whole(handle_, content, path_);
    FILETIME written{};
    if (!FlushFileBuffers(handle_) || !GetFileTime(handle_, nullptr, nullptr, &written)) {
      throw windows_failure(path_, GetLastError());
    }
    return ticks(written);
  }

  // Gives the file the read-only attribute, as it has the file it replaces.
  void make_read_only() {
    FILE_BASIC_INFO info{};  // times of zero are left as they are
    info.FileAttributes = FILE_ATTRIBUTE_READONLY;
    if (!SetFileInformationByHandle(handle_, FileBasicInfo, &info, sizeof info)) {
      throw windows_failure(path_, GetLastError());
    }
  }

  // Puts the file in `target`'s place, the file `name` in the same directory. Returns 0 when
  // done, else the error that refused it.
  DWORD rename_over(const std::wstring& target, const std::wstring& name) {
    static bool by_handle = true;
    if (by_handle) {
      const DWORD code = rename_by_handle(name);
      if (code == 0) {
        renamed_ = true;
        // A handle with delete access refuses every open that does not share deleting, as the
        // C library's does not: let go of the new file the moment it is in place (the data is
        // on disk, so a failed close loses nothing).
        CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        return 0;
      }
      if (!rename_unknown(code)) return code;
      by_handle = false;
    }
    close();
    if (!MoveFileExW(wide_.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return GetLastError();
    }
    renamed_ = true;
    return 0;
  }

 private:
  // The rename that takes the place of a file that others hold open with delete sharing: the
  // old file goes from the directory at once, and stays whole for its readers.
  DWORD rename_by_handle(const std::wstring& name) {
    if (handle_ == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + name_bytes +
                                  sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    static_assert(offsetof(FILE_RENAME_INFO, RootDirectory) >= sizeof(DWORD));
    const DWORD flags = 0x1 | 0x2;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | _POSIX_SEMANTICS
    std::memcpy(buffer.data(), &flags, sizeof flags);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, name.data(), name_bytes);
    // FileRenameInfoEx, which the headers declare only for a build that needs Windows 10.
    constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    if (SetFileInformationByHandle(handle_, kRenameInfoEx, info,
                                   static_cast<DWORD>(buffer.size()))) {
      return 0;
    }
    return GetLastError();
  }

  void close() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      const HANDLE closing = std::exchange(handle_, INVALID_HANDLE_VALUE);
      if (!CloseHandle(closing)) throw windows_failure(path_, GetLastError());
    }
  }

  const std::string& path_;
  std::wstring wide_;
  std::uint64_t random_ = 0;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool renamed_ = false;
};

// Writes `content` over the file at `target` itself, for when readers hold it and share writing:
// from the start, then the new end, then to disk, so that it ends as exactly `content`. Writers
// share everything, as the readers they write beside do, and take turns through the lock range,
// which lies beyond any data, so readers never meet the lock. False when the file cannot be
// opened so, is not one plain file of one name, or other writers keep it for too long.
bool write_in_place(const std::wstring& target, std::string_view content, const std::string& path) {
  const HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool mine = false;
  try {
    mine = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           info.nNumberOfLinks == 1 &&
           retry_within(kInPlacePatience, [&] { return try_lock_range(h, path); });
    if (mine) {
      write_whole(h, content, path);
      if (!SetEndOfFile(h) || !FlushFileBuffers(h)) throw windows_failure(path, GetLastError());
      unlock_range(h);
    }
  } catch (...) {
    CloseHandle(h);
    throw;
  }
  if (!CloseHandle(h) && mine) throw windows_failure(path, GetLastError());
  return mine;
}

}  // namespace

// Of a file's mode and owner, Windows has the read-only attribute alone to carry over. The data
// is on disk before the rename; the rename by handle is the file system's to journal, the rename
// by path is written through.
void replace_file(const std::string& path, std::string_view content,
                  const ReplaceOptions& options) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    throw windows_failure(path, ERROR_INVALID_NAME);
  }
  const std::string directory = directory_of(path);
  const auto name_at = path.find_last_of(std::string(kPathSeparators) + ":");
  const std::wstring target = wide_path(path);
  const std::wstring name =
      wide_path(name_at == std::string::npos ? path : path.substr(name_at + 1));
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
                             FILE_ATTRIBUTE_READONLY;
  // A file the process may not write is left as it is, as DOS left it when its open failed.
  if (options.only_writable_file && attributes != INVALID_FILE_ATTRIBUTES &&
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      throw not_regular_failure(path, NotRegular::directory);
    }
    const HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw windows_failure(path, GetLastError());
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) throw not_regular_failure(path, NotRegular::other);
  }
  // Windows refuses a rename over a read-only file, as DOS refused the write: a failure at once,
  // not a holder to wait for, unless the file's mode is to be kept.
  if (read_only && !options.keep_mode_and_owner) throw windows_failure(path, ERROR_ACCESS_DENIED);
  Temporary temporary(directory, path);
  const std::uint64_t now = temporary.write(content);
  if (read_only) temporary.make_read_only();
  // The old file lets the rename in for as long as it takes; it is read-only again if it stays.
  struct Writable {
    const std::wstring* target = nullptr;
    DWORD attributes = 0;
    ~Writable() {
      if (target != nullptr) SetFileAttributesW(target->c_str(), attributes);
    }
  } writable;
  if (read_only) {
    const DWORD cleared = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};  // none is "no change"
    if (!SetFileAttributesW(target.c_str(), cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL)) {
      throw windows_failure(path, GetLastError());
    }
    writable.attributes = attributes;
    writable.target = &target;
  }
  DWORD refused = 0;
  const bool renamed = retry_within(kPatience, [&] {
    refused = temporary.rename_over(target, name);
    if (refused != 0 && !held_by_another(refused)) throw windows_failure(path, refused);
    return refused == 0;
  });
  if (!renamed && !(options.write_in_place_when_held && write_in_place(target, content, path))) {
    throw windows_failure(path, refused);
  }
  writable.target = nullptr;
  if (sweep_due(temporary.random(), options)) remove_stale_temporaries(directory, now);
}

}  // namespace bbsquote
