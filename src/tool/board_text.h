// What text a board may hold, whatever code it came in: a line of printable characters, where a
// TAB stands for one blank and no control byte is let through, so that no record can drive a
// caller's terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "byte_strings.h"

namespace bbsquote::tool {

/// Text made fit for a board, or what is wrong with it.
struct BoardText {
  enum class Problem { none, not_encoded, control, no_form };
  std::string cp437;
  Problem problem = Problem::none;
  /// With a problem: where in the text and what, to follow the text's name: ": not valid UTF-8
  /// at byte 12", ", column 5: control byte \x0A", ", column 2: U+20AC (€) has no form …".
  std::string message;
  std::size_t overstrikes = 0;     ///< backspace overstrikes resolved
  std::size_t transliterated = 0;  ///< characters spelt otherwise
  /// With Cp437Options::list_changes, each of those: ", column 3: U+201C (“) as \"".
  std::vector<std::string> changes;
};

/// What a conversion into code page 437 may mend on the way, beyond a TAB.
struct Cp437Options {
  bool overstrike = false;     ///< resolve backspace overstrike, as resolve_overstrike() does
  bool transliterate = false;  ///< spell a character code page 437 lacks more plainly
  bool list_changes = false;   ///< say where each transliteration was made, and what it gave
};

/// What a board makes of a byte of code page 437 text, or of a character below U+0080.
enum class ByteFit {
  kept,     ///< printable, as it is
  blank,    ///< a TAB, one blank
  refused,  ///< any other control byte (C0 or DEL)
};

constexpr ByteFit byte_fit(char c) {
  if (c == '\t') return ByteFit::blank;
  return is_control_byte(c) ? ByteFit::refused : ByteFit::kept;
}

/// ", column 5: ", to start what is said of the character in that column.
std::string column_prefix(std::size_t column);

/// ", column 5: control byte \x0A": the refusal of the control byte `byte` in `column`.
std::string control_byte_refusal(std::size_t column, unsigned char byte);

/// In code page 437 text, each TAB made one blank; the refusal of the first other control byte,
/// by its column, if there is one.
std::optional<std::string> blank_tabs_refuse_controls(std::string& text);

/// `byte` as it is shown in place of a control byte, as \x1B.
std::string hex_escape(unsigned char byte);

}  // namespace bbsquote::tool
