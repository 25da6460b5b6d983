#include <windows.h>

#include <utility>

#include "board_writer.h"
#include "failure.h"
#include "file_system.h"
#include "record_file.h"

namespace bbsquote::tool {
namespace {

constexpr const char* kLockName = "bbsquote-tool.lock";

// A lock file that nobody else may open while it is held, and that goes when it is closed.
class LockFile {
 public:
  explicit LockFile(const std::string& directory) {
    const std::string name = directory + kLockName;
    for (;;) {
      handle_ = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return;
      if (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED) {
        throw Failure(name + ": cannot take the board's lock");
      }
      Sleep(20);
    }
  }
  ~LockFile() { CloseHandle(handle_); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

 private:
  HANDLE handle_;
};

// Windows keeps no Unix mode or owner to carry over, and the tool follows no links there.
class Win32BoardWriter final : public BoardWriter {
 public:
  void rewrite(const std::string& path, std::uint64_t size_limit, const Rewrite& rewrite) override {
    const auto slash = path.find_last_of("\\/:");
    const LockFile lock(slash == std::string::npos ? "" : path.substr(0, slash + 1));
    std::optional<std::string> old;
    if (const auto size = files_->regular_file_size(path)) {
      if (*size > size_limit) throw oversized_board_file(path, *size, size_limit);
      auto file = files_->open(path, OpenMode::read);
      old = read_bytes(*file, 0, static_cast<std::size_t>(*size));
      file->close();
    }
    if (const auto content = rewrite(std::move(old))) files_->replace(path, *content);
  }

 private:
  std::unique_ptr<FileSystem> files_ = make_system_file_system();
};

}  // namespace

std::unique_ptr<BoardWriter> make_system_board_writer() {
  return std::make_unique<Win32BoardWriter>();
}

}  // namespace bbsquote::tool
