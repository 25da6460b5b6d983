#include "overstrike.h"

#include <gtest/gtest.h>

#include <string>

namespace bbsquote::tool {
namespace {

TEST(Overstrike, UnderlineAndBoldBecomeTheLetter) {
  struct Case {
    std::string text;
    bool utf8;
    std::string resolved;
    std::size_t count;
  };
  const Case cases[] = {
      {"_\bu_\bn_\bd_\be_\br", true, "under", 5},
      {"X\b_", true, "X", 1},  // the letter kept, where col -b keeps the last: "_"
      {"b\bbo\bol\bld\bd", true, "bold", 4},
      {"B\bB\bB\bB", true, "B", 3},  // emboldened more than once
      {"_\b\xC3\xA9t\xC3\xA9\b\xC3\xA9", true, "\xC3\xA9t\xC3\xA9", 2},
      {"_\b\x82", false, "\x82", 1},
      // Grouped: the underlines first, then as many backspaces, then the letters.
      {"____\b\b\b\bBODY text", true, "BODY text", 4},
      {"BODY\b\b\b\b____", true, "BODY", 4},
      {"the __\b\b\xC3\xA9t\xC3\xA9", true, "the \xC3\xA9t\xC3\xA9", 2},
      {"__\b\b\x82\x82", false, "\x82\x82", 2},
      {"no backspace", true, "no backspace", 0},
      // A backspace that strikes nothing out stays, for the control check to refuse.
      {"\bX", true, "\bX", 0},
      {"X\b", true, "X\b", 0},
      {"X\bY", true, "X\bY", 0},
      {"\t\b\t", true, "\t\b\t", 0},
      // A group with a pair that strikes nothing out, or too few characters on a side, stays.
      {"__\b\bAB\bC", true, "AB\bC", 2},
      {"_X\b\bAB", true, "_X\b\bAB", 0},
      {"_\b\bAB", true, "_\b\bAB", 0},
      {"__\b\bA", true, "__\b\bA", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(resolve_overstrike(text, c.utf8), c.count);
    EXPECT_EQ(text, c.resolved);
  }
}

}  // namespace
}  // namespace bbsquote::tool
