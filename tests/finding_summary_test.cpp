/*
 * Checks how finding lines become a short summary. parts_of() splits a line into its place and a
 * reason freed of details that vary from one finding to the next, and summarize_findings() counts
 * lines whose reasons then agree. The tests cover the split first, then the order and the places
 * shown, then the cut after kReasonsShown reasons.
 */
#include "finding_summary.h"

#include <gtest/gtest.h>

namespace bbsquote::tool {
namespace {

TEST(FindingSummary, PartsOfEachKindOfFinding) {
  struct Case {
    const char* line;
    const char* where;
    const char* reason;
  };
  // Quotes of 70 and 99 bytes must fall under one reason, so the length goes and the limit of 64
  // stays. A line without a place keeps its whole text as the reason.
  const Case cases[] = {
      {"f.txt:12: quote is 70 bytes long; the limit is 64", "f.txt:12",
       "quote is over 64 bytes long"},
      {"f.txt:3, column 4: control byte \\x01", "f.txt:3, column 4", "control byte \\x01"},
      {"f.txt:5: not valid UTF-8 at byte 7", "f.txt:5", "not valid UTF-8"},
      {"f.txt:5: not valid ISO-8859-1 at byte 2", "f.txt:5", "not valid ISO-8859-1"},
      {"d/a.u8: the same file as d/a", "d/a.u8", "the same file as one read before"},
      {"d/sub: the same directory as d/x", "d/sub", "the same directory as one read before"},
      {"t.txt:1, column 1: U+201C (\xE2\x80\x9C) as \"", "t.txt:1, column 1",
       "U+201C (\xE2\x80\x9C) as \""},
      {"d/a.dat: a fortune index", "d/a.dat", "a fortune index"},
      {"no place at all", "", "no place at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const FindingParts parts = parts_of(c.line);
    EXPECT_EQ(parts.where, c.where);
    EXPECT_EQ(parts.reason, c.reason);
  }
}

TEST(FindingSummary, MostFrequentFirstWithAFewPlacesWithoutColumns) {
  const std::vector<std::string> lines = {"a:1, column 2: control byte \\x08",
                                          "a:2: quote is 65 bytes long; the limit is 64",
                                          "a:3: quote is 99 bytes long; the limit is 64",
                                          "b:1, column 9: control byte \\x08",
                                          "b:4: quote is 70 bytes long; the limit is 64",
                                          "b:7: quote is 80 bytes long; the limit is 64",
                                          "c:1: not valid UTF-8 at byte 3",
                                          "c:2, column 1: control byte \\x07"};
  // The four overlong quotes, of 65, 99, 70 and 80 bytes, count as one reason; three places are
  // named and the fourth becomes the dots.
  EXPECT_EQ(summarize_findings(lines),
            (std::vector<std::string>{"4: quote is over 64 bytes long (a:2, a:3, b:4, ...)",
                                      "2: control byte \\x08 (a:1, b:1)",
                                      // as frequent: in the order first found
                                      "1: not valid UTF-8 (c:1)", "1: control byte \\x07 (c:2)"}));
}

TEST(FindingSummary, ReasonsPastTheShownAreCountedOnOneLine) {
  std::vector<std::string> lines;
  const std::size_t reasons = kReasonsShown + 3;
  // The inner loop includes its upper bound, so reason r gets reasons - r + 1 lines: with 15
  // reasons, reason 0 has 16 and reason 14 has 2.
  for (std::size_t r = 0; r < reasons; ++r) {
    // Reason r comes fewer times than the one before it.
    for (std::size_t n = 0; n <= reasons - r; ++n) {
      lines.push_back("f:" + std::to_string(n + 1) + ": reason " + std::to_string(r));
    }
  }
  const std::vector<std::string> summary = summarize_findings(lines);
  ASSERT_EQ(summary.size(), kReasonsShown + 1);
  EXPECT_EQ(summary.front(), std::to_string(reasons + 1) + ": reason 0 (f:1, f:2, f:3, ...)");
  // The name "reason 11" holds only while kReasonsShown is 12; the count of 5 follows from the 3
  // extra reasons.
  EXPECT_EQ(summary[kReasonsShown - 1], "5: reason 11 (f:1, f:2, f:3, ...)");
  EXPECT_EQ(summary.back(), "9: 3 other reasons");  // 4 + 3 + 2 of the rarest
}

}  // namespace
}  // namespace bbsquote::tool
