#include "quote_import.h"

#include <gtest/gtest.h>

#include <cstring>

#include "failure.h"

namespace bbsquote::tool {
namespace {

// Hands `text` out `step` bytes at a time, as a pipe might.
ReadChunk trickle(const std::string& text, std::size_t step) {
  return [text, step, at = std::size_t{0}](std::span<char> buffer) mutable {
    const std::size_t n = std::min({step, buffer.size(), text.size() - at});
    std::memcpy(buffer.data(), text.data() + at, n);
    at += n;
    return n;
  };
}

std::vector<std::string> wheres(const Gathered& g) {
  std::vector<std::string> out;
  for (const auto& q : g.quotes) out.push_back(q.where + " " + q.text);
  return out;
}

TEST(QuoteImport, LinesAcrossChunksWithMarkAndCrLf) {
  const Cp437Codec codec(false);
  for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    SCOPED_TRACE(step);
    Gathered g;
    gather_from_text(trickle("\xEF\xBB\xBF"
                             "first\r\n\r\nCaf\xC3\xA9\tau lait\nlast",
                             step),
                     "q", codec, "", g);
    EXPECT_EQ(wheres(g),
              (std::vector<std::string>{"q:1 first", "q:3 Caf\x82 au lait", "q:4 last"}));
    EXPECT_TRUE(g.problems.empty());
  }
}

TEST(QuoteImport, ProblemsAreCollectedAndLongQuotesMeasured) {
  const Cp437Codec codec(false);
  Gathered g;
  gather_from_text(trickle(std::string(100, 'x') + "\nbad\x1B\n\xFF\nok\n", 7), "f", codec, "", g);
  ASSERT_EQ(g.quotes.size(), 2u);
  EXPECT_EQ(g.quotes[0].length, 100u);
  EXPECT_LE(g.quotes[0].text.size(), 65u);  // only enough to store it or say it is too long
  EXPECT_EQ(g.quotes[1].text, "ok");
  EXPECT_EQ(g.problems, (std::vector<std::string>{"f:2, column 4: control byte \\x1B",
                                                  "f:3: not valid UTF-8 at byte 1"}));
  EXPECT_TRUE(g.kinds.contains(BoardText::Problem::control));
  EXPECT_TRUE(g.kinds.contains(BoardText::Problem::not_encoded));
}

TEST(QuoteImport, ReadingStopsAtAnEndlessLineOrAFullPool) {
  const Cp437Codec codec(false);
  std::size_t asked = 0;
  Gathered endless;
  gather_from_text(
      [&](std::span<char> buffer) {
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
  EXPECT_EQ(full.quotes.size(), 32768u);
  ASSERT_EQ(full.problems.size(), 1u);
  EXPECT_TRUE(full.problems[0].starts_with("many:32768: more than 32767 quotes"));
}

TEST(QuoteImport, ArgumentsAreNumbered) {
  const Cp437Codec codec(false);
  Gathered g;
  gather_from_arguments({"one", "two\nlines", "☃"}, codec, g);
  EXPECT_EQ(wheres(g), std::vector<std::string>{"argument 1 one"});
  EXPECT_EQ(g.problems, (std::vector<std::string>{
                            "argument 2, column 4: control byte \\x0A",
                            "argument 3, column 1: U+2603 (☃) has no form in code page 437"}));
}

TEST(QuoteImport, AReadErrorIsThrown) {
  const Cp437Codec codec(false);
  Gathered g;
  EXPECT_THROW(gather_from_text([](std::span<char>) -> std::size_t { throw Failure("f: EIO"); },
                                "f", codec, "", g),
               Failure);
}

}  // namespace
}  // namespace bbsquote::tool
