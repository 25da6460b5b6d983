#include "board_text.h"

#include <gtest/gtest.h>

#include "cp437.h"

namespace bbsquote::tool {
namespace {

TEST(BoardText, TabsBecomeBlanksAndTheFirstControlByteIsRefusedByItsColumn) {
  struct Case {
    std::string text;
    std::string made;  // the text after, when nothing is refused
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"", "", std::nullopt},
      {"a\tb\t", "a b ", std::nullopt},
      {"\xB0\xDB\xFE glyphs", "\xB0\xDB\xFE glyphs", std::nullopt},  // code page 437's own
      {"ok\x1B[2J", "", ", column 3: control byte \\x1B"},
      {"\tx\x7F\x01", "", ", column 3: control byte \\x7F"},
      {std::string("nul\0", 4), "", ", column 4: control byte \\x00"},
      {"\r\n", "", ", column 1: control byte \\x0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(blank_tabs_refuse_controls(text), c.refusal);
    if (!c.refusal) {
      EXPECT_EQ(text, c.made);
    }
  }
}

// Text comes onto a board by three roads (code page 437 as it is, plain UTF-8, and UTF-8 with
// something unusual in it); each byte below 0x80 must fare alike on all of them.
TEST(BoardText, EveryRoadIntoABoardTakesTheSameAsciiRule) {
  const Cp437Codec codec(false);
  for (int b = 0; b < 0x80; ++b) {
    SCOPED_TRACE(b);
    const std::string text = std::string("ab") + static_cast<char>(b) + "c";
    const BoardText cp437 = codec.to_cp437_strict(text, "CP437");
    const BoardText plain = codec.to_cp437_strict(text, "UTF-8");
    // A quotation mark code page 437 lacks, spelt plainly, sends the line the careful way.
    const BoardText careful =
        codec.to_cp437_strict(text + "\u201C", "UTF-8", {.transliterate = true});
    const bool refused = b != '\t' && (b < 0x20 || b == 0x7F);
    EXPECT_EQ(cp437.problem, refused ? BoardText::Problem::control : BoardText::Problem::none);
    EXPECT_EQ(plain.problem, cp437.problem);
    EXPECT_EQ(plain.message, cp437.message);
    EXPECT_EQ(careful.problem, cp437.problem);
    EXPECT_EQ(careful.message, cp437.message);
    if (!refused) {
      const std::string made = std::string("ab") + (b == '\t' ? ' ' : static_cast<char>(b)) + "c";
      EXPECT_EQ(cp437.cp437, made);
      EXPECT_EQ(plain.cp437, made);
      EXPECT_EQ(careful.cp437, made + "\"");
    }
  }
}

}  // namespace
}  // namespace bbsquote::tool
