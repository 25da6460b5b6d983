/*
 * Implements the file system on the ANSI Win32 calls and turns failed calls into a Failure that
 * carries the path and the system's own text. Opens go through open_regular(), which hands a raw
 * handle to a Win32File; from then on that object owns it and closes it. Reads and writes carry
 * their own offset, so they share no file position. A replace writes a temporary file beside the
 * target, flushes and closes it, then moves it over the target's name.
 */
#include <windows.h>

#include "failure.h"
#include "file_system.h"

namespace bbsquote {
namespace {

// The caller must fetch `code` before any other system call can overwrite it. System texts end in
// a full stop and CR LF, which the loop strips: "Access is denied." becomes "path: Access is
// denied". When the system has no text, code 5 reads "error 5".
Failure windows_failure(const std::string& path, DWORD code) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) text[--n] = 0;
  return Failure(path + ": " + (n > 0 ? std::string(text) : "error " + std::to_string(code)));
}

void check_path(const std::string& path) {
  // c_str() would end at an embedded NUL, and the call would then act on a shorter path than the
  // one given.
  if (path.empty() || path.find('\0') != std::string::npos) {
    throw windows_failure(path, ERROR_INVALID_NAME);
  }
}

// Splits a 64-bit offset into the two halves Win32 takes: 0x100000005 gives Offset 5 and
// OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

class Win32File final : public File {
 public:
  // Takes ownership of `handle`; `locked` says that the caller already holds the whole-range lock,
  // which release() must then undo.
  Win32File(HANDLE handle, std::string path, bool locked)
      : handle_(handle), path_(std::move(path)), locked_(locked) {}
  ~Win32File() override {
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
    // The count is a DWORD, so one call asks for at most 1 GiB; a larger buffer comes back partly
    // filled, which the interface allows.
    const auto want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    if (!ReadFile(handle_, out.data(), want, &n, &o)) {
      const DWORD code = GetLastError();
      // A read with an explicit offset at or past the end fails with this code instead of
      // returning zero bytes.
      if (code == ERROR_HANDLE_EOF) return 0;
      throw windows_failure(path_, code);
    }
    return n;
  }

  void write_at(std::uint64_t offset, std::string_view bytes) override {
    // Goes on until nothing is left, since one call takes at most 1 GiB; view and offset advance
    // together by what was written. Empty input makes no call.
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

  void close() override {
    // release() clears the handle even when closing fails, so the destructor does not close it a
    // second time after this throw.
    if (!release()) throw windows_failure(path_, GetLastError());
  }

  void flush() {
    if (!FlushFileBuffers(handle_)) throw windows_failure(path_, GetLastError());
  }

 private:
  bool release() {
    if (locked_) {
      OVERLAPPED o{};
      // The range must match the one locked in open(): from offset 0, with both length halves at
      // MAXDWORD.
      UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &o);
    }
    const bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  HANDLE handle_;
  std::string path_;
  bool locked_;
};

// Others may read, write, rename or delete the file while it is open here; keeping writers apart
// is left to the lock.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` as a regular file; a directory or a device in its place is a Failure.
HANDLE open_regular(const std::string& path, DWORD access, DWORD disposition) {
  // Asked first because CreateFileA on a directory reports only a denied access. A missing file
  // passes through, and `disposition` decides whether it is created.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw Failure(path + ": Is a directory");
  }
  HANDLE h = CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw windows_failure(path, GetLastError());
  // Device names such as NUL open successfully but are not disk files. No object owns the handle
  // yet, so it is closed by hand.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    throw Failure(path + ": Not a regular file");
  }
  return h;
}

class Win32FileSystem final : public FileSystem {
 public:
  // Names in the board's files are code page 437, as DOS read them: the OEM code page.
  Win32FileSystem() { SetFileApisToOEM(); }

  std::vector<std::string> list_directory(const std::string& directory) override {
    const std::string pattern = (directory.empty() ? std::string(".") : directory) + "\\*";
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) throw windows_failure(directory, GetLastError());
    std::vector<std::string> names;
    // FindFirstFileA has already delivered the first entry, so it is handled before the next is
    // fetched.
    do {
      const std::string_view name = entry.cFileName;
      if (name != "." && name != "..") names.emplace_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return names;
  }

  bool exists(const std::string& path) override {
    return path.find('\0') == std::string::npos &&
           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<std::uint64_t> regular_file_size(const std::string& path) override {
    check_path(path);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      // Only a missing name in an existing directory counts as no file; a missing directory is a
      // different code and throws.
      if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
      throw windows_failure(path, code);
    }
    Win32File file(open_regular(path, GENERIC_READ, OPEN_EXISTING), path, false);
    return file.size();
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    check_path(path);
    switch (mode) {
      case OpenMode::read:
        return std::make_unique<Win32File>(open_regular(path, GENERIC_READ, OPEN_EXISTING), path,
                                           false);
      case OpenMode::append_create:
        return std::make_unique<Win32File>(open_regular(path, FILE_APPEND_DATA, OPEN_ALWAYS), path,
                                           false);
      case OpenMode::update_create_locked: {
        HANDLE h = open_regular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        OVERLAPPED o{};
        // Without the fail-immediately flag this call waits until the lock is granted. On failure
        // the error code is saved before CloseHandle can change it.
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &o)) {
          const DWORD code = GetLastError();
          CloseHandle(h);
          throw windows_failure(path, code);
        }
        return std::make_unique<Win32File>(h, path, true);
      }
    }
    throw Failure(path + ": unknown open mode");
  }

  void remove(const std::string& path) override {
    check_path(path);
    if (!DeleteFileA(path.c_str())) throw windows_failure(path, GetLastError());
  }

  void replace(const std::string& path, std::string_view content) override {
    check_path(path);
    // The colon counts too, so "C:Quote.dat" gives the directory "C:". The temporary file thus
    // lands on the target's volume, where the move is a plain rename.
    const auto slash = path.find_last_of("\\/:");
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    static unsigned counter = 0;
    // The process id separates concurrent runs and the counter separates replaces within one;
    // CREATE_NEW fails rather than reuse an existing name.
    const std::string temporary = directory + ".bbsquote-" + std::to_string(GetCurrentProcessId()) +
                                  "-" + std::to_string(++counter) + ".tmp";
    HANDLE h = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw windows_failure(path, GetLastError());
    try {
      Win32File file(h, path, false);
      file.write_at(0, content);
      file.flush();
      // The handle was opened without sharing, so it must be closed before the move can rename the
      // file.
      file.close();
      if (!MoveFileExA(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw windows_failure(path, GetLastError());
      }
    } catch (...) {
      // Unwinding has already destroyed `file` and closed its handle, so the deletion is not
      // blocked by it.
      DeleteFileA(temporary.c_str());
      throw;
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_system_file_system() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace bbsquote
