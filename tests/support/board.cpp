/*
 * Builds the board's two files as bytes for tests: a control record of fixed-width fields and a
 * pool of encoded quotes, which write_board puts into a directory under the names Quote.ctl and
 * Quote.dat.
 */
#include "testing/board.h"

#include "quote_pool.h"
#include "testing/test_support.h"

namespace bbsquote::testing {
namespace {

// `text` cut or blank-filled to `width` bytes.
std::string field(std::string_view text, std::size_t width) {
  std::string f(text.substr(0, width));
  f.resize(width, ' ');
  return f;
}

}  // namespace

std::string control_record(std::string_view first, std::string_view last, std::string_view location,
                           char type, std::string_view output, std::string_view spare) {
  // The type is byte 75 and the output path starts at 76. The spare bytes are cut to two but not
  // filled, so the record is 116 to 118 bytes long.
  return field(first, 25) + field(last, 25) + field(location, 25) + type + field(output, 40) +
         std::string(spare.substr(0, 2));
}

std::string quote_records(std::initializer_list<std::string_view> quotes) {
  std::string pool;
  for (const auto q : quotes) pool += encode_quote_record(q);
  return pool;
}

void write_board(const std::filesystem::path& directory, std::string_view control,
                 std::string_view pool) {
  write_file(directory / "Quote.ctl", control);
  write_file(directory / "Quote.dat", pool);
}

}  // namespace bbsquote::testing
