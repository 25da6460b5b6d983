// Byte-string helpers shared by the record formats. Text is code page 437, carried unconverted.
#pragma once

#include <cstddef>
#include <string_view>

namespace bbsquote {

/// `text` without the blanks (0x20) at its end; NUL bytes and other white space stay.
constexpr std::string_view trim_trailing_blanks(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

/// The line end of a DOS display file and of a terminal in raw mode.
inline constexpr std::string_view kCrLf = "\r\n";

/// A C0 control byte or DEL: a byte that drives a terminal rather than showing a glyph.
constexpr bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

/// Where the first control byte of `text` stands; npos when it holds none.
constexpr std::size_t find_control_byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_control_byte(text[i])) return i;
  }
  return std::string_view::npos;
}

/// ASCII-only case folding: bytes outside 'a'..'z' are returned unchanged.
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Equal when the bytes match after ASCII case folding.
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace bbsquote
