#include <windows.h>

#include "failure.h"
#include "file_probe.h"

namespace bbsquote::tool {
namespace {

class Win32FileProbe final : public FileProbe {
 public:
  FileStatus status(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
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
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
           (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  }
};

}  // namespace

std::unique_ptr<FileProbe> make_system_file_probe() {
  return std::make_unique<Win32FileProbe>();
}

}  // namespace bbsquote::tool
