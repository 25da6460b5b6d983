#include "quote_text.h"

#include <gtest/gtest.h>

namespace bbsquote::tool {
namespace {

std::vector<std::pair<std::string, std::size_t>> flat(std::string_view text) {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const auto& q : parse_quotes(text)) out.emplace_back(q.text, q.line);
  return out;
}

using Quotes = std::vector<std::pair<std::string, std::size_t>>;

TEST(QuoteText, OneQuotePerLine) {
  EXPECT_EQ(flat("one\n\n  two  \r\nthree"), (Quotes{{"one", 1}, {"two", 3}, {"three", 4}}));
  EXPECT_EQ(flat(""), Quotes{});
  EXPECT_EQ(flat("\n \t\r\n"), Quotes{});
  EXPECT_EQ(flat("50% off\n"), (Quotes{{"50% off", 1}}));  // a % inside a line is text
}

TEST(QuoteText, FortuneEntriesAreJoinedByOneBlank) {
  const std::string file =
      "The first entry\n"
      "   runs over two lines.\n"
      "%\n"
      "\n"
      "Second, after a blank line.\r\n"
      "\t\t-- Someone\r\n"
      "%\r\n"
      "%\n"
      "Third\n";
  EXPECT_EQ(flat(file), (Quotes{{"The first entry runs over two lines.", 1},
                                {"Second, after a blank line. -- Someone", 5},
                                {"Third", 9}}));
  EXPECT_EQ(flat("%\nonly\n%\n"), (Quotes{{"only", 2}}));
}

}  // namespace
}  // namespace bbsquote::tool
