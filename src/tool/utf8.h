// UTF-8 read one character at a time: the one decoder that every conversion of text goes
// through.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bbsquote::tool::utf8 {

/// The code decode() gives a byte that starts no well-formed character.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Character {
  char32_t code;       ///< kInvalid when the bytes are no well-formed character
  std::size_t length;  ///< the bytes it takes; 1 for a byte that is no character
};

/// The length of the sequence that `lead` starts; 1 for a byte that starts none.
constexpr std::size_t sequence_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

/// The character at byte `at` of `text` (at < text.size()). Only well-formed UTF-8 is a
/// character: a sequence cut short, an overlong form, a surrogate or a code beyond U+10FFFF is
/// kInvalid at its first byte, as a continuation byte on its own is.
constexpr Character decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  constexpr Character invalid{kInvalid, 1};
  const std::size_t length = sequence_length(lead);
  if (length == 1 || text.size() - at < length) return invalid;
  char32_t code = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return invalid;
    code = code << 6 | (next & 0x3Fu);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return invalid;
  }
  return {code, length};
}

/// Calls visit(character, offset) for each character of `text` in turn, a byte that is no
/// character included (as kInvalid), while visit returns true. Returns the offset it stopped
/// at: text.size() when it went through.
template <typename Visit>
std::size_t for_each_character(std::string_view text, Visit&& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Character c = decode(text, at);
    if (!visit(c, at)) return at;
    at += c.length;
  }
  return at;
}

/// Where the first byte of `text` stands that is no well-formed character, if any.
inline std::optional<std::size_t> first_error(std::string_view text) {
  const std::size_t at =
      for_each_character(text, [](Character c, std::size_t) { return c.code != kInvalid; });
  if (at == text.size()) return std::nullopt;
  return at;
}

/// `code` (at most U+10FFFF, no surrogate) appended to `out` in UTF-8.
inline void append(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace bbsquote::tool::utf8
