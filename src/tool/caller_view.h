// A bulletin as a board shows it to a caller: the BBS codes acted on, the ANSI art converted for
// the user's terminal or handed to a renderer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "code_sets.h"
#include "cp437.h"

namespace bbsquote::tool {

struct BulletinPiece {
  enum class Kind { text, clear, pause };
  Kind kind;
  std::string bytes;  ///< the text, or the code as it stood
};

/// `bulletin` cut at every clear and pause code of the given families.
std::vector<BulletinPiece> split_bbs_codes(std::string_view bulletin,
                                           const std::vector<CodeSet>& families);

/// The codes of all five BBS families, for a bulletin whose family is unknown.
std::vector<CodeSet> all_code_sets();

/// ANSI text in code page 437 made fit for the user's terminal: glyphs converted by `codec`,
/// CR and LF kept, the CSI sequences that ANSI art uses (colour, cursor, erase, line wrap) kept,
/// and every other control byte or sequence dropped, so that a file cannot drive the terminal
/// beyond drawing.
std::string for_terminal(std::string_view text, const Cp437Codec& codec);

/// A caller's screen: 80 columns of 25 rows.
inline constexpr std::size_t kScreenColumns = 80, kScreenRows = 25;

/// How much of the ANSI text `text` is drawn within its first `rows` rows of kScreenColumns
/// columns: the length of that part. Line feeds, a wrap past the last column, and cursor moves
/// down, to a row, or back to a saved place all move on a row.
std::size_t within_rows(std::string_view text, std::size_t rows);

/// The text pieces alone, as a board sends them once it has taken its codes out.
std::string without_codes(const std::vector<BulletinPiece>& pieces);

}  // namespace bbsquote::tool
