#include "bulletin.h"

#include "byte_strings.h"

namespace bbsquote {

// Each row as it stands in the display file; \xDB..\xDF are the code-page-437 block glyphs.
// clang-format off
const std::array<std::string_view, kBulletinRows> kBulletinRowTexts = {
    "\x1B[?7h\x1B[40m\x1B[2J\x1B[15C\x1B[0;1;36m\xDC\xDC\x1B[10CQuote Number: ",  // 1
    "\x1B[5C\x1B[0;36m\xDC\xDC\x1B[1;46m\xDC\x1B[40m\xDB\xDB\xDB\xDC \x1B[0;36m\xDC\x1B[1;46m\xDF\x1B[0;36m\xDB\xDB\x1B[1;46m\xDF\x1B[40m\xDD",  // 2
    "  \x1B[0;36m\xDC\xDB\xDB\xDB\x1B[1;46m\xDB\xDB\x1B[40m\xDB\xDB\xDF\x1B[0;36m\xDC\xDB\xDF\xDB\xDB\xDB\xDF",  // 3
    "  \xDF\xDB\xDB\xDB\xDB\x1B[1;46m\xDF\x1B[0;36m\xDF\x1B[31m\xDC\xDC\xDC\x1B[1m\xDC\xDB\xDC\x1B[0;36m\xDF             \x1B[17m Of ",  // 4
    "   \xDF\xDB\xDF\xDF\x1B[31m\xDC\xDF\x1B[1m\xDC\xDC\xDF\xDB\xDF\xDC\xDF",  // 5
    "    \x1B[0;31m\xDC\xDF\xDB\x1B[37m\xDB\x1B[1m\xDB\xDB\xDF\xDB\x1B[0m\xDB\x1B[1m\xDB\xDF\xDD",  // 6
    "    \x1B[0;31m\xDF\xDC\x1B[1;41m\xDC\x1B[40m\xDB\xDC\x1B[37m\xDF\xDF\x1B[31m\xDC\x1B[41m\xDB\x1B[40m\xDC\x1B[37m\xDF",  // 7
    "\x1B[6C\x1B[0;31m\xDF\x1B[1;41m\xDE\x1B[40m\xDB\x1B[41m\xDB\xDB\xDB\xDB\xDB\x1B[40m\xDF",  // 8
    "\x1B[6C\x1B[0;31m\xDE\x1B[1m\xDB\xDB\x1B[41m\xDB\xDB\x1B[40m\xDB\xDC\xDD \x1B[37m....You Might Be A Brambok IF..",  // 9
    "\x1B[7C\x1B[0;31m\xDF\x1B[1m\xDF\x1B[41m\xDF\x1B[40m\xDB\xDB\xDF\x1B[0;32m ",  // 10
    "\x1B[7C\x1B[0;31m\xDC\xDF",  // 11
    "   \x1B[1;30m\xDC\x1B[47m\xDF\x1B[0m\xDB\xDB\xDC\xDB\xDC\xDB\x1B[30;44m\xDB\x1B[40m",  // 12
    "  \x1B[1m\xDE\x1B[47m\xDC\x1B[0m\xDB\x1B[1;30;47m\xDC\x1B[0m\xDB\xDB\xDB\x1B[47m \x1B[40m\xDB\xDB",  // 13
    "  \x1B[1;30m\xDF\xDF\xDB\x1B[0m\xDE\xDB\xDB\xDB\xDB\xDE\xDD  \x1B[30;44m\xDB\x1B[40m",  // 14
    "  \x1B[1;31;41m\xDC\x1B[1C\x1B[30;40m\xDE\x1B[47m \x1B[0m\xDB\xDB\xDB\xDB\xDD\x1B[1;31m\xDD",  // 15
    "  \xDE\xDD\x1B[30m\xDF\x1B[47m\xDB\xDC\xDC\xDF\x1B[0m\xDB \x1B[1;31m\xDD",  // 16
    "   \xDF\x1B[0;31m\xDC \x1B[1;30m\xDF\xDF\xDF\xDF\x1B[34m\xDC\xDC",  // 17
    "    \x1B[0;34m\xDC\x1B[31m\xDF\x1B[1;34m\xDC\xDB\xDB\xDB\xDB\x1B[44m\xDF\x1B[40m\xDD",  // 18
    "\x1B[5C\x1B[0;34m\xDB\x1B[44m \x1B[1m\xDF\xDC\xDB\x1B[40m\xDD\xDB",  // 19
    "\x1B[5C\x1B[0;34m\xDE\x1B[1;44m\xDC\xDB\x1B[40m\xDB\xDB\x1B[44m\xDC\x1B[40m\xDE\xDD",  // 20
    "    \x1B[0;34m\xDE\x1B[1;44m\xDC \xDF\x1B[40m\xDB\x1B[44m\xDF\x1B[0;34m\xDD\x1B[1;44m\xDF\x1B[0m",  // 21
    "                 Hit <Enter> To Continue...",  // 22
};
// clang-format on

namespace {}  // namespace

std::string compose_bulletin(int quote_number, std::string_view quote_text,
                             std::string_view display_name, std::string_view location,
                             std::string_view clear_code, std::string_view pause_code) {
  std::string out;
  out.reserve(1200 + quote_text.size() + display_name.size() + location.size());
  out += clear_code;
  for (std::size_t row = 1; row <= kBulletinRows; ++row) {
    out += kBulletinRowTexts[row - 1];
    switch (row) {
      case 1:
        out += std::to_string(quote_number);
        break;
      case 3:
        out += "         ";
        out += trim_trailing_blanks(display_name);
        break;
      case 4:
        out += trim_trailing_blanks(location);
        break;
      case 10:
        out += trim_trailing_blanks(quote_text);
        break;
      default:
        break;
    }
    out += row < kBulletinRows ? kCrLf : pause_code;
  }
  out += clear_code;
  return out;
}

void write_bulletin(FileSystem& files, const std::string& path, std::string_view bulletin) {
  std::string content(bulletin);
  content += kCrLf;
  // A bulletin the run may not write (made read-only) stays, as DOS left it. The replace either
  // follows the operator's own link to the file it names, or puts the bulletin in the place of a
  // link someone else could have placed, and nothing is made or changed where that one points.
  // A bulletin is made again by the next run: where readers hold it, writing it over them beats
  // keeping the old one.
  files.replace(
      path, content,
      {.follow_own_link = true, .only_writable_file = true, .write_in_place_when_held = true});
}

}  // namespace bbsquote
