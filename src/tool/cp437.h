// Conversion between the board's code page 437 and the user's locale, through iconv.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board_text.h"

namespace bbsquote::tool {

/// Converts text between the locale's character set (UTF-8 when the locale names none, as the
/// "C" locale does) and code page 437. A raw codec passes bytes unchanged both ways. Each
/// conversion's name says what it does with what it cannot convert: a strict one refuses and
/// says where, a lossy one puts a stand-in there, one that throws makes the refusal a Failure.
class Cp437Codec {
 public:
  /// `raw` makes both conversions the identity. Call after setlocale().
  explicit Cp437Codec(bool raw);

  /// `text` in `encoding` (any name iconv knows; empty for the locale's) made into code page 437
  /// for a board: a TAB becomes one blank, and a byte sequence that is not text in `encoding`, a
  /// control character (C0, DEL, C1) or a character code page 437 lacks is a problem. The
  /// encoding "CP437" keeps the bytes once they pass the control check. With `options`,
  /// overstrike is resolved first, and a character code page 437 lacks is a problem only when
  /// it has no plainer spelling (plain_spelling() of its NFKD) that code page 437 has.
  BoardText to_cp437_strict(std::string_view text, const std::string& encoding = "",
                            const Cp437Options& options = {}) const;

  /// The same into `out`, whose buffers are used again: for many lines in a row.
  void to_cp437_strict(std::string_view text, const std::string& encoding, BoardText& out,
                       const Cp437Options& options = {}) const;

  /// to_cp437_strict() of locale text, throwing a problem as a Failure that starts with `where`.
  std::string to_cp437_or_throw(std::string_view text, std::string_view where) const;

  /// `bytes` for the user's terminal. Control bytes (0x00–0x1F, 0x7F) come out as \xNN, so that a
  /// record cannot drive the terminal, and so does a glyph whose form in a locale other than
  /// UTF-8 is a byte of 0x80–0x9F (a C1 control to a terminal that reads bytes); a glyph the
  /// locale lacks comes out as "?". Raw mode leaves the bytes as they are.
  /// With `keep_line_ends`, LF stays a line end: for lines the caller joined, whose own LF bytes
  /// it has shown already.
  std::string from_cp437_lossy(std::string_view bytes, bool keep_line_ends = false) const;

  /// `bytes` exactly in the locale's character set, for text that is to come back as it went:
  /// returns where the first byte stands that the character set lacks, nullopt when all
  /// converted. Control bytes convert as the controls they are. Raw mode copies the bytes.
  std::optional<std::size_t> from_cp437_strict(std::string_view bytes, std::string* out) const;

  /// Where the first byte of `bytes` stands that from_cp437_strict() cannot convert, if any.
  std::optional<std::size_t> lacking(std::string_view bytes) const;

  /// `text` in the locale's character set with every control character shown as \xNN or
  /// U+NNNN, raw mode or not: for messages that quote what the user gave. In UTF-8, a byte of
  /// 0x80-0x9F that belongs to no character is a control byte too, and the invisible format
  /// characters (U+202E, the right-to-left override, among them) are shown as U+NNNN.
  std::string printable(std::string_view text) const;

  bool raw() const { return raw_; }

  /// The locale's character set as iconv names it.
  const std::string& locale_charset() const { return charset_; }

 private:
  // Code page 437 is one byte a character and keeps no state, so a table of what each byte
  // becomes converts a text as iconv would, a great deal faster.
  struct Tables {
    std::array<std::string, 256> exact;  ///< each byte in the locale's set; empty: it has none
    std::array<bool, 256> lacking{};     ///< exact[b] is empty
    bool lacks_any = false;              ///< some byte is lacking
    std::array<std::string, 256> shown;  ///< the same, or the locale's stand-in, or "?"
    /// What from_cp437_lossy() writes for a byte (a control byte as its \xNN), in a cell; a longer
    /// form is shown[b] itself.
    struct Cell {
      static constexpr std::size_t kSize = 8;
      std::array<char, kSize> bytes{};
      std::size_t length = 0;
    };
    std::array<Cell, 256> cells;
    Cell kept_line_end;  ///< LF's cell where line ends are kept
    /// The bytes 0x80–0xFF, reversed: the byte of each code point below kReversed, 0 for none.
    /// Every such glyph of code page 437 lies below U+2600.
    static constexpr std::uint32_t kReversed = 0x2600;
    std::array<unsigned char, kReversed> from_unicode{};
  };
  const Tables& tables() const;
  // What is known of a character off the table, each part found once, when first asked.
  struct OffTableCharacter {
    std::optional<std::string> form;  ///< its bytes, where the converter knows a form for it
    bool spelt = false;               ///< `spelling` has been looked for
    std::optional<std::string> spelling;
  };
  OffTableCharacter& off_table(char32_t code) const;
  /// The bytes of `code` in code page 437, or null when it has none.
  const std::string* form_of(char32_t code) const;
  /// The bytes of a plainer spelling of the character `known` tells of, or null when it has none.
  const std::string* spelling_of(char32_t code, OffTableCharacter& known) const;
  /// The careful path of to_cp437_strict() for well-formed UTF-8 text.
  void to_cp437_by_character(std::string& utf8, const Cp437Options& options, BoardText& out) const;

  bool raw_;
  std::string charset_;
  mutable std::shared_ptr<const Tables> tables_;  // made at the first conversion
  // What the converter said of each character beyond the table, asked once.
  mutable std::unordered_map<char32_t, OffTableCharacter> off_table_;
};

/// Why text cannot be read in `encoding` (say, this system has no converter for it); empty
/// when it can. Empty `encoding` is the locale's, which can.
std::string encoding_refusal(const std::string& encoding);

/// True when `bytes` are well-formed UTF-8 with at least one character of more than one byte:
/// text that --raw would store as the code page 437 glyphs of those bytes ("Gr├╝├ƒe").
bool looks_like_utf8(std::string_view bytes);

/// What the bytes 0x80-0xFF of text that is not UTF-8 say of its code: how well each reading puts
/// letters inside words, as code page 437 (its accented letters lie at 0x80-0xA5) and as Latin-1
/// (at 0xC0-0xFF, and Windows-1252's few at 0x80-0x9F), a point for each side of a letter that
/// another letter stands on; and whether a byte of 0x80-0x9F came, which of the two Latin codes
/// only Windows-1252 gives other than controls.
struct EightBitLetters {
  std::size_t cp437 = 0;
  std::size_t latin1 = 0;
  bool windows = false;
};

/// Adds what `line` says to `into`.
void weigh_eight_bit(std::string_view line, EightBitLetters& into);

enum class EightBitCode { cp437, latin1, windows_1252, unsure };

/// The code `letters` point to: the reading with at least twice the letters of the other.
EightBitCode likelier_code(const EightBitLetters& letters);

/// True for "UTF-8" in any of the spellings iconv takes for it.
bool is_utf8_name(std::string_view encoding);

}  // namespace bbsquote::tool
