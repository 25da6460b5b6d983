// Conversion between the board's code page 437 and the user's locale, through iconv.
#pragma once

#include <string>
#include <string_view>

namespace bbsquote::tool {

/// Converts text between the locale's character set (UTF-8 when the locale names none, as the
/// "C" locale does) and code page 437. A raw codec passes bytes unchanged both ways.
class Cp437Codec {
 public:
  /// `raw` makes both conversions the identity. Call after setlocale().
  explicit Cp437Codec(bool raw);

  /// `text` in code page 437. Throws Failure naming `where`, the character that has no form in
  /// code page 437 and its column (from 1).
  std::string to_cp437(std::string_view text, std::string_view where) const;

  /// `bytes` for the user's terminal. Control bytes (0x00–0x1F, 0x7F) come out as \xNN, so that a
  /// record cannot drive the terminal; raw mode leaves them.
  std::string from_cp437(std::string_view bytes) const;

  /// The locale's character set as iconv names it.
  const std::string& locale_charset() const { return charset_; }

 private:
  bool raw_;
  std::string charset_;
};

}  // namespace bbsquote::tool
