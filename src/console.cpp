/*
 * Builds whole lines, ending included, so that a terminal console can hand each over as one
 * string.
 */
#include "console.h"

#include "byte_strings.h"

namespace bbsquote {

std::string console_line(std::string_view text) {
  std::string line(text);
  line += kCrLf;
  return line;
}

std::string diagnostic_line(std::string_view message, std::string_view line_end) {
  std::string line = "bbsquote: ";
  line += message;
  line += line_end;
  return line;
}

}  // namespace bbsquote
