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
      {"no backspace", true, "no backspace", 0},
      // A backspace that strikes nothing out stays, for the control check to refuse.
      {"\bX", true, "\bX", 0},
      {"X\b", true, "X\b", 0},
      {"X\bY", true, "X\bY", 0},
      {"\t\b\t", true, "\t\b\t", 0},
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
