#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <algorithm>
#include <utility>

#include "failure.h"
#include "failure_win32.h"
#include "path_parts.h"
#include "replace.h"

namespace bbsquote {
namespace {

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
  WIN32_FIND_DATAA entry;
  HANDLE find =
      FindFirstFileA(path_in(directory, std::string(kTemporaryPrefix) + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const bool plain =
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plain && is_temporary_name(entry.cFileName) &&
        ticks(entry.ftLastWriteTime) + kStaleAfterSeconds * kTicksPerSecond < now) {
      DeleteFileA(path_in(directory, entry.cFileName).c_str());
    }
  } while (FindNextFileA(find, &entry));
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

}  // namespace

// Windows keeps no Unix mode or owner to carry over, and MOVEFILE_WRITE_THROUGH returns only
// once the rename is on disk.
void replace_file(const std::string& path, std::string_view content,
                  const ReplaceOptions& options) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    throw windows_failure(path, ERROR_INVALID_NAME);
  }
  const std::string directory = directory_of(path);
  std::string temporary;
  std::uint64_t random = 0;
  HANDLE h = INVALID_HANDLE_VALUE;
  // A leftover of a killed replace may hold any name; another draw finds a free one.
  for (int attempt = 0; h == INVALID_HANDLE_VALUE; ++attempt) {
    random = random_bits();
    temporary = path_in(directory, temporary_name(random));
    h = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    const DWORD code = GetLastError();
    if (h == INVALID_HANDLE_VALUE &&
        ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 100)) {
      throw windows_failure(path, code);
    }
  }
  std::uint64_t now = 0;
  try {
    write_whole(h, content, path);
    FILETIME written{};
    if (!FlushFileBuffers(h) || !GetFileTime(h, nullptr, nullptr, &written)) {
      throw windows_failure(path, GetLastError());
    }
    now = ticks(written);
    const HANDLE closing = std::exchange(h, INVALID_HANDLE_VALUE);
    if (!CloseHandle(closing)) throw windows_failure(path, GetLastError());
    if (!MoveFileExA(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw windows_failure(path, GetLastError());
    }
  } catch (...) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileA(temporary.c_str());
    throw;
  }
  if (sweep_due(random, options)) remove_stale_temporaries(directory, now);
}

}  // namespace bbsquote
