/*
 * Reads board files into memory whole, taking the size first so that a file over its limit is
 * refused before any content is read. whole_records() then vets the content a caller already
 * holds.
 */
#include "board_reads.h"

#include "board_files.h"
#include "board_writer.h"
#include "dos_path.h"
#include "failure.h"
#include "quote_pool.h"
#include "record_file.h"

namespace bbsquote::tool {

std::string read_whole(FileSystem& files, const std::string& path, std::uint64_t size_limit) {
  auto file = files.open(path, OpenMode::read);
  const std::uint64_t size = file->size();
  if (size > size_limit) throw oversized_board_file(path, size, size_limit);
  std::string content = read_bytes(*file, 0, static_cast<std::size_t>(size));
  file->close();
  return content;
}

std::string read_quote_file(FileSystem& files, std::string& path) {
  // Set before the existence test, so the caller has the path even when this throws.
  path = find_dos_name(files, kQuoteFileName);
  if (!files.regular_file_size(path)) throw Failure(path + ": No such file or directory");
  return read_whole(files, path, kLongestQuoteFile);
}

std::string whole_records(const std::string& path, std::optional<std::string> old) {
  if (!old) return {};
  // With 64-byte records, 128 bytes pass as two records, 130 leave a remainder of 2 and are
  // refused, and an empty file passes as none.
  if (old->size() % kQuoteRecordSize != 0) {
    throw Failure(path + ": " + std::to_string(old->size()) +
                  " bytes is not a whole number of 64-byte records (see bbsquote-tool check)");
  }
  return std::move(*old);
}

}  // namespace bbsquote::tool
