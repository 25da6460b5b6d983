/*
 * Feeds text and arguments to the quote importer and checks what it gathers. gather_from_text
 * pulls chunks from a reader, splits them into lines or fortune entries, encodes them in code page
 * 437 and adds fixed-size records to a Gathered. Quotes that cannot be stored are reported there
 * as well, as problems, as too long or, with skip_bad, as left out. A Gathered adds up over
 * several calls. Endless input must come to an end through limits on line length, source size and
 * number of quotes.
 */
#include "quote_import.h"

#include <gtest/gtest.h>

#include <cstring>

#include "failure.h"
#include "quote_pool.h"

namespace bbsquote::tool {
namespace {

// Hands `text` out `step` bytes at a time, as a pipe might.
ReadChunk trickle(const std::string& text, std::size_t step) {
  // The lambda owns a copy of the text, so callers may pass a temporary, and it is mutable because
  // it keeps its position between calls. Once the text is used up it returns 0, which marks the
  // end.
  return [text, step, at = std::size_t{0}](std::span<char> buffer) mutable {
    const std::size_t n = std::min({step, buffer.size(), text.size() - at});
    std::memcpy(buffer.data(), text.data() + at, n);
    at += n;
    return n;
  };
}

// The quotes of the gathered records, without their fill.
std::vector<std::string> quotes_of(const Gathered& g) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < g.records.size(); at += kQuoteRecordSize) {
    const std::string record = g.records.substr(at, kQuoteRecordSize);
    // For a record of blanks find_last_not_of gives npos, and adding 1 wraps it to 0, so the quote
    // comes out empty.
    out.push_back(record.substr(0, record.find_last_not_of(' ') + 1));
  }
  return out;
}

TEST(QuoteImport, LinesAcrossChunksWithMarkAndCrLf) {
  const Cp437Codec codec(false);
  // One byte at a time splits the byte order mark, the CR LF pairs and the two-byte é between
  // reads; the largest step hands over as much as the buffer takes.
  for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    SCOPED_TRACE(step);
    Gathered g;
    gather_from_text(trickle("\xEF\xBB\xBF"
                             "first\r\n\r\nCaf\xC3\xA9\tau lait\nlast",
                             step),
                     "q", codec, "", g);
    EXPECT_EQ(quotes_of(g), (std::vector<std::string>{"first", "Caf\x82 au lait", "last"}));
    // The empty line makes no record, and the last line counts though it has no line end.
    EXPECT_EQ(g.records.size(), 3 * kQuoteRecordSize);
    EXPECT_TRUE(g.problems.empty());
  }
}

TEST(QuoteImport, ProblemsAreCollectedAndLongQuotesMeasured) {
  const Cp437Codec codec(false);
  Gathered g;
  // Lines of an entry are joined with one blank: 100 + 1 + 2 bytes make 103, and 64 + 1 + 1 make
  // 66. The last entry needs no closing "%".
  gather_from_text(
      trickle(std::string(100, 'x') + "\nbad\x1B\n\xFF\nok\n%\n" + std::string(64, 'y') + "\nz\n",
              7),
      "f", codec, "", g);
  // Lines 1 and 4 become one fortune entry once the "%" shows the format; 2 and 3 are refused.
  EXPECT_EQ(g.too_long, (std::vector<std::string>{"f:1: quote is 103 bytes long; the limit is 64",
                                                  "f:6: quote is 66 bytes long; the limit is 64"}));
  EXPECT_TRUE(g.records.empty());
  EXPECT_EQ(g.problems, (std::vector<std::string>{"f:2, column 4: control byte \\x1B",
                                                  "f:3: not valid UTF-8 at byte 1"}));
  EXPECT_TRUE(g.kinds.contains(BoardText::Problem::control));
  EXPECT_TRUE(g.kinds.contains(BoardText::Problem::not_encoded));
}

TEST(QuoteImport, SkipBadLeavesOutEachWholeQuoteThatCannotBeStored) {
  const Cp437Codec codec(false);
  using P = BoardText::Problem;
  // One quote per line; then fortune entries, where one bad line keeps its whole entry out.
  const std::string lines = "good\nbad\x01\n\xFF\nsnow \xE2\x98\x83\n“curly”\n";
  // The first entry is lost to its control byte. The last has curly quotation marks, which can be
  // stored only when transliterated.
  const std::string fortunes =
      "one\nline two\x07\n%\nkept\nand kept\n%\n\xE2\x80\x9Cx\xE2\x80\x9D\n%\n";
  for (const bool translit : {false, true}) {
    SCOPED_TRACE(translit);
    const ImportOptions options{.skip_bad = true, .transliterate = translit};
    Gathered g;
    gather_from_text(trickle(lines, 5), "l", codec, "", g, options);
    gather_from_text(trickle(fortunes, 5), "f", codec, "", g, options);
    EXPECT_TRUE(g.problems.empty());
    EXPECT_EQ(g.bad.size(), translit ? 4u : 6u);
    EXPECT_EQ(g.bad.front(), "l:2, column 4: control byte \\x01");
    if (translit) {
      EXPECT_EQ(quotes_of(g),
                (std::vector<std::string>{"good", "\"curly\"", "kept and kept", "\"x\""}));
      EXPECT_EQ(g.changed, 2u);
    } else {
      EXPECT_EQ(quotes_of(g), (std::vector<std::string>{"good", "kept and kept"}));
      EXPECT_EQ(g.changed, 0u);
    }
    EXPECT_EQ(g.left_out[P::control], 2u);  // l:2, and the entry of f:1-2
    EXPECT_EQ(g.left_out[P::not_encoded], 1u);
    EXPECT_EQ(g.left_out[P::no_form], translit ? 1u : 3u);
  }
}

TEST(QuoteImport, ReadingStopsAtAnEndlessLineOrAFullPool) {
  const Cp437Codec codec(false);
  std::size_t asked = 0;
  Gathered endless;
  gather_from_text(
      [&](std::span<char> buffer) {
        // This reader never reports an end, so only the importer's own limit on a line can stop
        // it; the count shows how soon it does.
        ++asked;
        std::memset(buffer.data(), 'z', buffer.size());
        return buffer.size();
      },
      "zeros", codec, "", endless);
  EXPECT_LE(asked, 2u);
  EXPECT_EQ(endless.problems,
            std::vector<std::string>{"zeros:1: line is longer than 4096 bytes; the rest of zeros "
                                     "was not read"});

  std::string many;
  for (int i = 0; i < 40000; ++i) many += "q\n";
  Gathered full;
  gather_from_text(trickle(many, 1 << 16), "many", codec, "", full);
  // The record that goes over the limit is still stored, so there are 32768. The problems have to
  // be checked before the records are used.
  EXPECT_EQ(full.records.size(), 32768 * kQuoteRecordSize);
  ASSERT_EQ(full.problems.size(), 1u);
  EXPECT_TRUE(full.problems[0].starts_with("many:32768: more than 32767 quotes"));
}

TEST(QuoteImport, AnEndlessStreamOfEmptyLinesEnds) {
  const Cp437Codec codec(false);
  std::size_t given = 0;
  Gathered g;
  // Empty lines add no record and are never too long, so neither of those limits would stop this
  // stream; the limit on bytes read does.
  gather_from_text(
      [&](std::span<char> buffer) {
        std::memset(buffer.data(), '\n', buffer.size());
        given += buffer.size();
        return buffer.size();
      },
      "stdin", codec, "", g);
  // The limit may be passed by the chunk that reaches it, hence the allowance of 65536 bytes.
  EXPECT_LE(given, kLongestSource + (std::size_t{1} << 16));
  EXPECT_EQ(g.problems,
            std::vector<std::string>{"stdin: more than 64 MiB; the rest of it was not read"});
  EXPECT_TRUE(g.records.empty());
}

TEST(QuoteImport, RepeatsToBeLeftOutCountOnceAgainstAFullPool) {
  const Cp437Codec codec(false);
  struct Case {
    std::size_t lines;
    std::size_t distinct;
    bool full;
  };
  // With unique set, the pool's limit counts distinct quotes: 40000 lines with 32767 different
  // ones just fit, and 33000 different ones do not.
  const Case cases[] = {
      {40000, 1, false},
      {40000, 32767, false},
      {40000, 33000, true},
      {kRepeatsRead + 10, 1, true},  // repeats are read up to a bound
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.distinct) + " distinct");
    std::string text;
    for (std::size_t i = 0; i < c.lines; ++i) text += "q" + std::to_string(i % c.distinct) + "\n";
    Gathered g;
    gather_from_text(trickle(text, 1 << 16), "f", codec, "", g, {.unique = true});
    EXPECT_EQ(g.problems.size(), c.full ? 1u : 0u);
    if (c.full) {
      EXPECT_NE(g.problems[0].find("more than 32767 quotes"), std::string::npos) << g.problems[0];
    } else {
      // Repeats are still among the records; gathering leaves them in and only counts them
      // differently.
      EXPECT_EQ(g.records.size(), c.lines * kQuoteRecordSize);
    }
  }
}

TEST(QuoteImport, ArgumentsAreNumbered) {
  const Cp437Codec codec(false);
  Gathered g;
  // An argument is one quote, so a line feed inside it is a control byte and not a separator. A
  // blank argument is a problem, whereas an empty line in a text is skipped.
  gather_from_arguments({"one", "two\nlines", "☃", std::string(65, 'x'), " "}, codec, g);
  EXPECT_EQ(quotes_of(g), std::vector<std::string>{"one"});
  EXPECT_EQ(g.problems, (std::vector<std::string>{
                            "argument 2, column 4: control byte \\x0A",
                            "argument 3, column 1: U+2603 (☃) has no form in code page 437",
                            "argument 5: no quote, only blanks"}));
  EXPECT_EQ(g.too_long,
            std::vector<std::string>{"argument 4: quote is 65 bytes long; the limit is 64"});
}

TEST(QuoteImport, AReadErrorIsThrown) {
  const Cp437Codec codec(false);
  Gathered g;
  // The reader's exception must pass through unchanged rather than be turned into an entry in
  // problems. The return type is spelled out because a body that only throws would be deduced as
  // void.
  EXPECT_THROW(gather_from_text([](std::span<char>) -> std::size_t { throw Failure("f: EIO"); },
                                "f", codec, "", g),
               Failure);
}

}  // namespace
}  // namespace bbsquote::tool
