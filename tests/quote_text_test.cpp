/*
 * Checks how text files become quotes and quotes become text files, in two formats: one quote a
 * line, or fortune entries parted by lines holding only "%". Nothing announces the format, so
 * QuoteCollector first counts each line as a quote and joins the lines so far when a "%" line
 * turns up. finish() must follow the last line before quotes are read. write_quotes is checked as
 * the inverse of parse_quotes for the quotes that not_kept_as_text lets through.
 */
#include "quote_text.h"

#include <gtest/gtest.h>

namespace bbsquote::tool {
namespace {

// Pairs each quote's text with the line it starts on, counted from 1 with blank lines included, so
// whole results compare in one step.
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
  // A "%" at the start or end of the file closes nothing, so no empty entry comes of it.
  EXPECT_EQ(flat("%\nonly\n%\n"), (Quotes{{"only", 2}}));
}

TEST(QuoteText, CollectorKeepsTheStartOfALongQuoteAndItsWholeLength) {
  // The limit of 4 caps the bytes kept, not the length reported. Outer blanks go first, so the
  // length is 8 and not 12.
  QuoteCollector lines(4);
  lines.add_line("  abcdefgh  ", 1);
  lines.add_line("ab", 3);
  EXPECT_EQ(lines.count(), 2u);
  lines.finish();
  ASSERT_EQ(lines.count(), 2u);
  EXPECT_EQ(lines.quote(0).text, "abcd");
  EXPECT_EQ(lines.quote(0).length, 8u);
  EXPECT_EQ(lines.quote(1).text, "ab");
  EXPECT_EQ(lines.quote(1).length, 2u);

  // Lines taken one by one become one entry once a "%" line shows the file is fortunes.
  QuoteCollector fortune(5);
  fortune.add_line("abcdefgh", 1);
  fortune.add_line("ij", 2);
  EXPECT_EQ(fortune.count(), 2u);
  fortune.add_line("%", 3);
  EXPECT_EQ(fortune.count(), 1u);
  fortune.add_line("k", 4);
  fortune.add_line("lm", 5);
  fortune.finish();
  ASSERT_EQ(fortune.count(), 2u);
  EXPECT_EQ(fortune.quote(0).text, "abcde");
  EXPECT_EQ(fortune.quote(0).length, 11u);  // "abcdefgh ij"
  EXPECT_EQ(fortune.quote(0).line, 1u);
  EXPECT_EQ(fortune.quote(1).text, "k lm");
  EXPECT_EQ(fortune.quote(1).line, 4u);
}

TEST(QuoteText, MarksGoWithTheirQuoteAndAnUntakenLineIsAQuoteStill) {
  QuoteCollector collector;
  collector.add_line("first", 1, 1);
  // An untaken line has no text but still counts as a quote, and its mark must survive the
  // joining: marks 1 and 2 give the first entry 3, while its text is just "first third".
  collector.add_untaken_line(2, 2);
  collector.add_line("third", 3);
  EXPECT_EQ(collector.count(), 3u);
  // The "%" makes the lines so far one entry, which carries every mark of them.
  collector.add_line("%", 4);
  collector.add_line("next", 5);
  collector.add_untaken_line(6, 4);
  collector.add_line("%", 7);
  collector.add_line("clean", 8);
  collector.finish();
  ASSERT_EQ(collector.count(), 3u);
  const std::pair<std::string, unsigned> expected[] = {
      {"first third", 3}, {"next", 4}, {"clean", 0}};
  for (std::size_t i = 0; i < collector.count(); ++i) {
    EXPECT_EQ(collector.quote(i).text, expected[i].first);
    EXPECT_EQ(collector.quote(i).marks, expected[i].second);
  }
  EXPECT_EQ(collector.quote(0).line, 1u);
  EXPECT_EQ(collector.quote(1).line, 5u);
}

TEST(QuoteText, WrittenQuotesReadBackAsTheyWere) {
  const std::vector<std::string_view> quotes = {
      "one", "two  words", "50% off", "% sign first", "x", "a\tb", "\x01raw", "end %", "\xDB\xDC"};
  for (const auto format : {TextFormat::lines, TextFormat::fortune}) {
    SCOPED_TRACE(format == TextFormat::lines ? "lines" : "fortune");
    for (const auto q : quotes) EXPECT_EQ(not_kept_as_text(q), std::nullopt) << q;
    std::vector<std::string> back;
    for (const auto& q : parse_quotes(write_quotes(quotes, format))) back.push_back(q.text);
    EXPECT_EQ(back, std::vector<std::string>(quotes.begin(), quotes.end()));
    // One quote alone, where the format is told by the "%" lines.
    EXPECT_EQ(parse_quotes(write_quotes({"alone"}, format)).size(), 1u);
  }
  // The last entry gets its "%" too; without it a single fortune entry would show no sign of its
  // format.
  EXPECT_EQ(write_quotes({"a", "b"}, TextFormat::fortune), "a\n%\nb\n%\n");
}

TEST(QuoteText, WhatATextFileCannotHold) {
  // Reading trims outer blanks, drops empty lines, splits at a newline and takes a lone "%" as a
  // separator, so none of these would come back unchanged.
  for (const std::string_view q : {"", " lead", "trail\t", "trail\r", "\vtab", "two\nlines", "%"}) {
    SCOPED_TRACE(q);
    EXPECT_NE(not_kept_as_text(q), std::nullopt);
  }
}

}  // namespace
}  // namespace bbsquote::tool
