#include "board_lock_win32.h"

#include "failure.h"
#include "failure_win32.h"
#include "wide_path_win32.h"

namespace bbsquote {
namespace {

class Win32BoardLock final : public BoardLock {
 public:
  explicit Win32BoardLock(HANDLE handle) : handle_(handle) {}
  ~Win32BoardLock() override {
    unlock_range(handle_);
    CloseHandle(handle_);
  }
  Win32BoardLock(const Win32BoardLock&) = delete;
  Win32BoardLock& operator=(const Win32BoardLock&) = delete;

 private:
  HANDLE handle_;
};

// What is at the lock file's name that no open could get past: a directory, a link, a read-only
// file.
void refuse_by_attributes(const std::string& path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    throw lock_failure(path, not_regular_words(NotRegular::directory));
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    throw lock_failure(path, not_regular_words(NotRegular::link));
  if (attributes & FILE_ATTRIBUTE_READONLY) throw lock_failure(path, "Is read-only");
}

// Access denied is also what a name answers for a moment while a file there is being deleted
// (as an older tool's lock file was when let go), so the error alone says nothing lasting; what
// is at the name does.
void refuse_if_never_lockable(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      throw lock_failure(path, "the directory does not let a new file in");
    }
    return;  // a file being deleted
  }
  refuse_by_attributes(path, attributes);
  throw lock_failure(path, "Access is denied");
}

}  // namespace

bool try_lock_range(HANDLE handle, const std::string& path) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(kLockOffset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 static_cast<DWORD>(kLockLength), 0, &o)) {
    return true;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
  throw windows_failure(path, code);
}

void unlock_range(HANDLE handle) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(kLockOffset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  UnlockFileEx(handle, 0, static_cast<DWORD>(kLockLength), 0, &o);
}

std::unique_ptr<BoardLock> try_lock_board_win32(const std::string& directory) {
  const std::string path = board_lock_path(directory);
  if (path.find('\0') != std::string::npos) throw windows_failure(path, ERROR_INVALID_NAME);
  const std::wstring wide = wide_path(path);
  refuse_by_attributes(path, GetFileAttributesW(wide.c_str()));
  // Every command opens it at once; none may delete it, so it is never a file going away.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) return nullptr;
    if (code == ERROR_ACCESS_DENIED) {
      refuse_if_never_lockable(path);
      return nullptr;
    }
    throw windows_failure(path, code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(handle);
    throw lock_failure(path, not_regular_words(NotRegular::other));
  }
  bool taken = false;
  try {
    taken = try_lock_range(handle, path);
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
  if (!taken) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Win32BoardLock>(handle);
}

}  // namespace bbsquote
