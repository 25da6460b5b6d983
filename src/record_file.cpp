/*
 * Reads byte ranges and numbered records, repeating short reads until the range is full or a read
 * gives nothing.
 */
#include "record_file.h"

namespace bbsquote {

std::string read_bytes(File& file, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t filled = 0;
  while (filled < length) {
    const std::size_t n = file.read_at(offset + filled, std::span(bytes).subspan(filled));
    if (n == 0) break;
    filled += n;
  }
  bytes.resize(filled);
  return bytes;
}

std::string read_record(File& file, std::size_t length, std::uint64_t number) {
  // Record 3 of 64 bytes starts at 128; number 0 would wrap the unsigned offset.
  std::string record = read_bytes(file, length * (number - 1), length);
  record.resize(length, '\0');
  return record;
}

}  // namespace bbsquote
