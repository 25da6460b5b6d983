/*
 * Does the program's file work through wide Win32 calls. Failed operations throw a Failure, while
 * the questions exists, is_link, look and same_file answer no or nothing instead. Opening runs
 * through open_regular, which checks the path before CreateFileW and the handle after it; the
 * handle then belongs to a Win32File until close() or destruction. Reads and writes carry their
 * own offsets, so they do not depend on where the file pointer stands.
 */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "board_lock_win32.h"
#include "failure.h"
#include "failure_win32.h"
#include "file_system.h"
#include "retry.h"
#include "wide_path_win32.h"

namespace bbsquote {
namespace {

// The wide calls stop at the first NUL, so a name holding one would reach a different, shorter
// path.
void check_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    throw windows_failure(path, ERROR_INVALID_NAME);
  }
}

// Splits the offset into the two halves the call wants: 0x100000005 gives Offset 5 and OffsetHigh
// 1. The handles here are not opened as overlapped, so the call still finishes before it returns.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// A file index is unique only within its volume, so the serial number goes with it. Hard links to
// one file compare equal. The halves join as high 2, low 7 to 0x200000007.
FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The file at `name`, the entry itself with FILE_FLAG_OPEN_REPARSE_POINT; nothing when it
// cannot be opened to be looked at.
std::optional<FileIdentity> identity_at(const std::string& name, DWORD flags) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  // Access 0 asks only for the file's attributes, not its content, and FILE_FLAG_BACKUP_SEMANTICS
  // is what lets a directory be opened too.
  HANDLE h = CreateFileW(wide_path(name).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return identity_of(info);
}

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32File() override {
    // After close() the handle is already invalid and is left alone. A failed close goes
    // unreported here because a destructor must not throw; call close() to learn of it.
    if (handle_ != INVALID_HANDLE_VALUE) release();
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::uint64_t size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) throw windows_failure(path_, GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
    OVERLAPPED o = at(offset);
    DWORD n = 0;
    // The count is a DWORD: a 4 GiB buffer would be cast to 0 and look like the end of the file.
    // Capped at 1 GiB, a read may return less than was asked for.
    const auto want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    if (!ReadFile(handle_, out.data(), want, &n, &o)) {
      const DWORD code = GetLastError();
      // A read that starts at or past the end fails with this code when it carries an offset;
      // callers get 0 bytes instead.
      if (code == ERROR_HANDLE_EOF) return 0;
      throw windows_failure(path_, code);
    }
    return n;
  }

  void write_at(std::uint64_t offset, std::string_view bytes) override {
    // Each round moves on by what was really written, so 2.5 GiB goes out as 1, 1 and 0.5 GiB if
    // no write falls short.
    while (!bytes.empty()) {
      OVERLAPPED o = at(offset);
      DWORD n = 0;
      const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!WriteFile(handle_, bytes.data(), want, &n, &o)) {
        throw windows_failure(path_, GetLastError());
      }
      bytes.remove_prefix(n);
      offset += n;
    }
  }

  void truncate(std::uint64_t size) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends at the file pointer, so the pointer has to be moved first.
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
      throw windows_failure(path_, GetLastError());
    }
  }

  void append(std::string_view bytes) override {
    OVERLAPPED o{};  // both offsets all ones: at the end of the file
    o.Offset = 0xFFFFFFFFu;
    o.OffsetHigh = 0xFFFFFFFFu;
    DWORD n = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &o) ||
        n != bytes.size()) {
      throw windows_failure(path_, GetLastError());
    }
  }

  bool lock(std::chrono::milliseconds patience) override {
    // The outcome is kept so that release() unlocks only a range this file holds.
    locked_ = retry_within(patience, [this] { return try_lock_range(handle_, path_); });
    return locked_;
  }

  void close() override {
    if (!release()) throw windows_failure(path_, GetLastError());
  }

  FileIdentity identity() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) throw windows_failure(path_, GetLastError());
    return identity_of(info);
  }

 private:
  // Unlocking needs the handle still open, so it comes before CloseHandle. The handle is forgotten
  // even when closing fails, which keeps the destructor from closing it a second time.
  bool release() {
    if (locked_) unlock_range(handle_);
    const bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  HANDLE handle_;
  std::string path_;
  bool locked_ = false;
};

// Others may read, write, rename or delete the file while it is open here; keeping them out is
// left to lock().
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` as a regular file; a directory or a device in its place is a Failure, and so is a
// link (a reparse point) when the open is to write.
HANDLE open_regular(const std::string& path, OpenMode mode) {
  const bool writing = mode == OpenMode::update_create;
  const DWORD access = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD disposition = writing ? OPEN_ALWAYS : OPEN_EXISTING;
  const std::wstring wide = wide_path(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, so each test below rules it out before looking at a
  // bit. A missing file passes them all: OPEN_ALWAYS then creates it, and OPEN_EXISTING fails.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw not_regular_failure(path, NotRegular::directory);
  }
  if (writing && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    throw not_regular_failure(path, NotRegular::link);
  }
  // Windows refuses the open of a read-only file to write, as DOS did; Wine run as root would
  // not, so the attribute decides everywhere.
  if (writing && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    throw windows_failure(path, ERROR_ACCESS_DENIED);
  }
  // When writing, a link put there since the attributes were read is opened as itself and refused
  // below. A read follows the link, so its handle is that of the target.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw windows_failure(path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  // These checks are made on the handle, so they judge what was really opened; the file type turns
  // away consoles and pipes. No object owns the handle yet, so it is closed by hand before each
  // throw.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(h);
    throw not_regular_failure(path, NotRegular::other);
  }
  // Another name of the log would let a run rewrite a file it was never meant to touch.
  if (writing && info.nNumberOfLinks != 1) {
    CloseHandle(h);
    throw not_regular_failure(path, NotRegular::other_names);
  }
  return h;
}

class Win32FileSystem final : public FileSystem {
 public:
  // Names in the board's files are code page 437, as DOS read them: the OEM code page, which
  // wide_path() then reads them in.
  Win32FileSystem() { SetFileApisToOEM(); }

  std::vector<std::string> list_directory(
      const std::string& directory, const std::function<bool(std::string_view)>& keep) override {
    // An empty directory name means the current one, giving ".\*".
    const std::string pattern = (directory.empty() ? std::string(".") : directory) + "\\*";
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wide_path(pattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) throw windows_failure(directory, GetLastError());
    std::vector<std::string> names;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::string narrow = narrow_path(name);
      if (keep(narrow)) names.push_back(std::move(narrow));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
  }

  bool exists(const std::string& path) override {
    return path.find('\0') == std::string::npos &&
           GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool is_link(const std::string& path) override {
    if (path.find('\0') != std::string::npos) return false;
    const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }

  std::optional<RegularFile> regular_file(const std::string& path) override {
    check_path(path);
    const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      // Only a missing last name counts as no file. A missing directory on the way gives
      // ERROR_PATH_NOT_FOUND and throws.
      if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
      throw windows_failure(path, code);
    }
    const HANDLE handle = open_regular(path, OpenMode::read);
    // Takes the handle over at once, so that a throw below still closes it.
    Win32File file(handle, path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) throw windows_failure(path, GetLastError());
    return RegularFile{file.size(), identity_of(info)};
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    check_path(path);
    return std::make_unique<Win32File>(open_regular(path, mode), path);
  }

  void remove(const std::string& path) override {
    check_path(path);
    if (!DeleteFileW(wide_path(path).c_str())) throw windows_failure(path, GetLastError());
  }

  // A plain entry has the same identity for itself and for its file. For a link the second is that
  // of its target, and is empty when the target cannot be opened. The link count is given as 0 in
  // both cases.
  Look look(const std::string& path) override {
    if (path.find('\0') != std::string::npos) return {};
    const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    const auto itself = identity_at(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!itself) return {};
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {Entry::other, *itself, itself, 0};
    return {Entry::link, *itself, identity_at(path, 0), 0};
  }

  bool same_file(const std::string& entry, const std::string& path) override {
    const auto written = identity_at(entry, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!written) return false;
    // The entry is compared with the path's own entry and then with what the path leads to. An
    // identity that could not be read never matches, since `written` holds a value by now.
    return written == identity_at(path, FILE_FLAG_OPEN_REPARSE_POINT) ||
           written == identity_at(path, 0);
  }

  std::unique_ptr<BoardLock> try_lock_board(const std::string& directory) override {
    return try_lock_board_win32(directory);
  }

  void replace(const std::string& path, std::string_view content,
               const ReplaceOptions& options) override {
    replace_file(path, content, options);
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_system_file_system() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace bbsquote
