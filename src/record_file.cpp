#include "record_file.h"

namespace bbsquote {

std::string read_record(FileSystem& files, const std::string& path, std::size_t length,
                        std::uint64_t number) {
  std::string record(length, '\0');
  auto file = files.open(path, OpenMode::read);
  const std::uint64_t start = length * (number - 1);
  std::size_t filled = 0;
  while (filled < length) {
    const std::size_t n = file->read_at(start + filled, std::span(record).subspan(filled));
    if (n == 0) break;
    filled += n;
  }
  file->close();
  return record;
}

}  // namespace bbsquote
