/*
 * Makes code page 437 text fit for a board by blanking its tabs, and words the refusal of a
 * control byte, with columns counted from 1.
 */
#include "board_text.h"

#include <cstdio>

namespace bbsquote::tool {

std::string hex_escape(unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  return escape;
}

std::string column_prefix(std::size_t column) {
  return ", column " + std::to_string(column) + ": ";
}

std::string control_byte_refusal(std::size_t column, unsigned char byte) {
  return column_prefix(column) + "control byte " + hex_escape(byte);
}

// Works in place and stops at the first refused byte: tabs before it are blanks by then, later
// ones are untouched.
std::optional<std::string> blank_tabs_refuse_controls(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (byte_fit(text[i])) {
      case ByteFit::kept:
        break;
      case ByteFit::blank:
        text[i] = ' ';
        break;
      case ByteFit::refused:
        // One byte, one column.
        return control_byte_refusal(i + 1, static_cast<unsigned char>(text[i]));
    }
  }
  return std::nullopt;
}

}  // namespace bbsquote::tool
