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

/// The character that starts at `p`, of which `left` bytes (at least 1) may be read. Only
/// well-formed UTF-8 is a character: a sequence cut short, an overlong form, a surrogate or a code
/// beyond U+10FFFF is kInvalid at its first byte, as a continuation byte on its own is. Each length
/// has a branch of its own: this is the inner loop of every conversion.
inline Character decode(const unsigned char* p, std::size_t left) {
  constexpr Character invalid{kInvalid, 1};
  const auto follows = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (p[0] < 0x80) return {p[0], 1};
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {  // 0xC0 and 0xC1 start only overlong forms
    if (left < 2 || !follows(p[1])) return invalid;
    return {static_cast<char32_t>((p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu)), 2};
  }
  if ((p[0] & 0xF0) == 0xE0) {
    if (left < 3 || !follows(p[1]) || !follows(p[2])) return invalid;
    const char32_t code = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return invalid;
    return {code, 3};
  }
  if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    if (left < 4 || !follows(p[1]) || !follows(p[2]) || !follows(p[3])) return invalid;
    const char32_t code =
        (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    if (code < 0x10000 || code > 0x10FFFF) return invalid;
    return {code, 4};
  }
  return invalid;  // a continuation byte, or one that starts no sequence at all
}

/// The same at byte `at` of `text` (at < text.size()).
inline Character decode(std::string_view text, std::size_t at) {
  return decode(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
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
