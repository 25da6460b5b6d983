#include <windows.h>

#include "failure.h"
#include "file_probe.h"
#include "path_parts.h"
#include "wide_path_win32.h"

namespace bbsquote::tool {
namespace {

class Win32FileProbe final : public FileProbe {
 public:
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

  // Windows's own SMB client carries byte-range locks to the server.
  std::optional<std::string> locks_stay_local(const std::string&) override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<FileProbe> make_system_file_probe() {
  return std::make_unique<Win32FileProbe>();
}

}  // namespace bbsquote::tool
