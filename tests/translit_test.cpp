#include "translit.h"

#include <gtest/gtest.h>

namespace bbsquote::tool {
namespace {

TEST(Translit, DecompositionWithoutMarksThenThePunctuationTable) {
  struct Case {
    char32_t code;
    std::u32string decomposed;  // as NFKD gives it
    std::u32string spelled;
  };
  const Case cases[] = {
      {0x00C1, U"A\u0301", U"A"},      // Á
      {0x1EA0, U"A\u0323", U"A"},      // Ạ
      {0x01C4, U"DZ\u030C", U"DZ"},    // Ǆ
      {0x2026, U"...", U"..."},        // …
      {0x201C, U"\u201C", U"\""},      // “, no decomposition
      {0x2014, U"\u2014", U"-"},       // —
      {0x00BE, U"3\u20444", U"3/4"},   // ¾, its fraction slash from the table
      {0x00B4, U" \u0301", U"'"},      // ´, a spacing accent: the table's
      {0x02D8, U" \u0306", U""},       // ˘, a spacing accent the table lacks
      {0x2003, U" ", U" "},            // em space
      {0x0142, U"\u0142", U"\u0142"},  // ł: itself, for the caller to refuse
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code));
    EXPECT_EQ(plain_spelling(c.code, c.decomposed), c.spelled);
  }
  EXPECT_TRUE(is_combining_mark(0x0301));
  EXPECT_FALSE(is_combining_mark(U'a'));
}

}  // namespace
}  // namespace bbsquote::tool
