#include "cp437.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "cp437_platform.h"
#include "failure.h"

namespace bbsquote::tool {
namespace {

const std::string kCodePage = "CP437";

using platform::utf8_length;

std::string hex_escape(unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  return escape;
}

// "U+20AC (€)" for the character at `offset` of UTF-8 `text`, or "byte 0xNN" when it is none.
std::string describe_character(std::string_view text, std::size_t offset, bool utf8) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  const std::size_t length = utf8 ? utf8_length(lead) : 1;
  char label[32];
  if (!utf8 || length == 1 || offset + length > text.size()) {
    std::snprintf(label, sizeof label, "byte 0x%02X", lead);
    return label;
  }
  std::uint32_t code = lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[offset + i]);
    if ((next & 0xC0) != 0x80) {
      std::snprintf(label, sizeof label, "byte 0x%02X", lead);
      return label;
    }
    code = code << 6 | (next & 0x3Fu);
  }
  std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(code));
  return std::string(label) + " (" + std::string(text.substr(offset, length)) + ")";
}

std::size_t column_of(std::string_view text, std::size_t offset, bool utf8) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset;
       i += utf8 ? utf8_length(static_cast<unsigned char>(text[i])) : 1) {
    ++column;
  }
  return column;
}

}  // namespace

Cp437Codec::Cp437Codec(bool raw) : raw_(raw), charset_(platform::locale_charset()) {}

std::string Cp437Codec::to_cp437(std::string_view text, std::string_view where) const {
  if (raw_) return std::string(text);
  std::string out;
  std::size_t stopped = 0;
  if (!platform::convert(kCodePage, charset_, text, &out, &stopped)) {
    const bool utf8 = charset_ == "UTF-8";
    throw Failure(std::string(where) + ", column " +
                  std::to_string(column_of(text, stopped, utf8)) + ": " +
                  describe_character(text, stopped, utf8) + " has no form in code page 437");
  }
  return out;
}

std::string Cp437Codec::from_cp437(std::string_view bytes) const {
  if (raw_) return std::string(bytes);
  std::string shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    shown += b < 0x20 || b == 0x7F ? hex_escape(b) : std::string(1, c);
  }
  std::string out;
  std::size_t stopped = 0;
  if (!platform::convert(charset_, kCodePage, shown, &out, &stopped)) {
    // A glyph the locale's character set lacks: show that byte as \xNN and go on.
    return out + hex_escape(static_cast<unsigned char>(shown[stopped])) +
           from_cp437(std::string_view(shown).substr(stopped + 1));
  }
  return out;
}

}  // namespace bbsquote::tool
