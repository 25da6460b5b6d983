#include "console.h"

namespace bbsquote {

std::string console_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return line;
}

std::string diagnostic_line(std::string_view message, std::string_view line_end) {
  std::string line = "bbsquote: ";
  line += message;
  line += line_end;
  return line;
}

}  // namespace bbsquote
