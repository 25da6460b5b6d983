#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "failure.h"
#include "file_probe.h"

namespace bbsquote::tool {
namespace {

class PosixFileProbe final : public FileProbe {
 public:
  FileStatus status(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      throw system_failure(path, errno);
    }
    FileStatus status;
    status.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::regular
                  : S_ISDIR(st.st_mode) ? FileStatus::Kind::directory
                                        : FileStatus::Kind::other;
    status.names = st.st_nlink;
    return status;
  }

  bool may_write(const std::string& path) override {
    struct stat st {};
    const int wanted = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    return ::access(path.c_str(), wanted) == 0;
  }
};

}  // namespace

std::unique_ptr<FileProbe> make_system_file_probe() {
  return std::make_unique<PosixFileProbe>();
}

}  // namespace bbsquote::tool
