/*
 * Follows a bulletin's bytes on their way to a terminal: split_bbs_codes separates the board codes
 * from the text, without_codes joins the text again, and for_terminal turns CP437 glyphs into
 * UTF-8 and lets a small set of escape sequences through. within_rows is tested apart from that
 * chain, on texts whose expected cut is a byte count.
 */
#include "caller_view.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "bulletin.h"

namespace bbsquote::tool {
namespace {

// The CR LF added here is the line end a written bulletin has; it comes back as a piece of its own
// after the last clear code. \x82 is é in CP437.
std::string composed(char type) {
  const CodeSet codes = select_codes(type);
  return compose_bulletin(7, "Caf\x82 au lait", "Rosa Quill", "Dusty", codes.clear, codes.pause) +
         "\r\n";
}

TEST(CallerView, EachFamilysCodesAreFoundAndTakenOut) {
  for (const char type : {'A', 'B', 'C', 'D', 'E', ' '}) {
    SCOPED_TRACE(std::string(1, type));
    const CodeSet codes = select_codes(type);
    // The pieces must be the same whether the bulletin's own family or the whole list is looked
    // for, so no other family's codes may match inside the text.
    for (const auto& families : {std::vector<CodeSet>{codes}, all_code_sets()}) {
      const auto pieces = split_bbs_codes(composed(type), families);
      if (codes.clear.empty()) {
        ASSERT_EQ(pieces.size(), 1u);
        continue;
      }
      ASSERT_EQ(pieces.size(), 5u);
      EXPECT_EQ(pieces[0].kind, BulletinPiece::Kind::clear);
      EXPECT_EQ(pieces[1].kind, BulletinPiece::Kind::text);
      EXPECT_TRUE(pieces[1].bytes.ends_with("Continue..."));
      EXPECT_EQ(pieces[2].kind, BulletinPiece::Kind::pause);
      EXPECT_EQ(pieces[2].bytes, codes.pause);
      EXPECT_EQ(pieces[3].kind, BulletinPiece::Kind::clear);
      EXPECT_EQ(pieces[4].bytes, "\r\n");
      EXPECT_EQ(without_codes(pieces), pieces[1].bytes + "\r\n");
    }
  }
}

TEST(CallerView, TerminalFormConvertsGlyphsAndKeepsTheArtsEscapes) {
  const Cp437Codec codec(false);
  for (const char type : {'A', 'B', 'C', 'D', 'E'}) {
    SCOPED_TRACE(std::string(1, type));
    const std::string shown =
        for_terminal(without_codes(split_bbs_codes(composed(type), all_code_sets())), codec);
    for (const std::string_view code : {"@CLS@", "@PAUSE@", "%CL", "%PA", "\x0C", "\x01"}) {
      EXPECT_EQ(shown.find(code), std::string::npos) << code;
    }
    EXPECT_NE(shown.find("\x1B[0;32m Café au lait\r\n"), std::string::npos);
    EXPECT_NE(shown.find("▄▄\x1B[10CQuote Number: 7\r\n"), std::string::npos);
    EXPECT_TRUE(shown.starts_with("\x1B[?7h\x1B[40m\x1B[2J\x1B[15C\x1B[0;1;36m"));
    // Every escape that came in is still there.
    const std::string original = composed(type);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\x1B'),
              std::count(original.begin(), original.end(), '\x1B'));
  }
}

TEST(CallerView, OnlyDrawingSequencesReachTheTerminal) {
  const Cp437Codec codec(false);
  // A sequence passes or goes as a whole: "\x1B[21t" leaves nothing, and the unfinished "\x1B[1;3"
  // leaves "cut ". One literal is split before "b" because \x7Fb would be read as a single hex
  // escape.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1B]0;title\x07x", "]0;titlex"},  // OSC: the ESC and BEL go, the rest is text
      {"\x1B[21t", ""},                    // a report request would type into the shell
      {"\x1B[?1000h", ""},                 // mouse reporting
      {"\x1B[?7l\x1B[1;31m\x1B[2;5H\x1B[K", "\x1B[?7l\x1B[1;31m\x1B[2;5H\x1B[K"},
      {std::string("a\x00\x07\x08\x0E\x7F"
                   "b",
                   7),
       "ab"},  // other controls are dropped
      {"cut \x1B[1;3", "cut "},
      {"\xB0\xB1\xB2", "░▒▓"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(out);
    EXPECT_EQ(for_terminal(in, codec), out);
  }
}

TEST(CallerView, WithinRowsCountsEveryWayDown) {
  struct Case {
    std::string text;
    std::size_t rows;
    std::size_t kept;
  };
  // The kept count is the length of the longest beginning that stays within the rows. In
  // "a\x1B[5Bb" the cursor starts on row 1 and five down is row 6, so 5 rows keep the "a" alone
  // and 6 rows keep all 6 bytes. In the second save case the saved row is 2, so the last line feed
  // would reach row 4 and 9 of 10 bytes are kept.
  const Case cases[] = {
      {"", 1, 0},
      {"abc", 1, 3},
      {"a\r\nb", 1, 2},
      {"a\r\nb", 2, 4},
      {"a\x1B[5Bb", 5, 1},
      {"a\x1B[5Bb", 6, 6},
      {"a\x1B[0Bb", 1, 1},   // no number is one row
      {"\x1B[3;1Hx", 2, 0},  // rows count from 1
      {"\x1B[3;1Hx", 3, 7},
      {"\n\n\x1B[2Ax\n\n", 3, 9},       // back up, then down again
      {"\x1B[s\n\n\x1B[u\n\n", 3, 10},  // back to the saved row
      {"\n\x1B[s\n\x1B[u\n\n", 3, 9},
      {std::string(80, 'x'), 1, 79},  // the last column moves on a row
      {std::string(79, 'x') + "\r\ny", 1, 80},
      {"x\x1B[200Cx", 1, 7},                        // past the last column
      {"\x1B[99999999999999999999999999B", 25, 0},  // no number wraps around
      {"a\x1B[5", 1, 4},                            // cut off: drawn as it is
      {"a\x1B[31;1mb\x1B[2J\x1B[Kc", 1, 17},        // colours and erases stay on the row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " in " + std::to_string(c.rows));
    EXPECT_EQ(within_rows(c.text, c.rows), c.kept);
  }
}

TEST(CallerView, NoiseNeverYieldsAnotherSequence) {
  const Cp437Codec codec(false);
  // The fixed seed gives the same bytes each time, so a failure can be repeated.
  std::mt19937 random(42);
  std::string noise(1 << 16, '\0');
  for (auto& c : noise) c = static_cast<char>(random() & 0xFF);
  noise += "\x1B[1;33m";  // at least one that must survive
  const std::string shown = for_terminal(noise, codec);
  const std::regex allowed("\x1B\\[([0-9;]*[mHfABCDJKsu]|\\?7[hl])");
  std::size_t escapes = 0;
  for (std::size_t at = shown.find('\x1B'); at != std::string::npos;
       at = shown.find('\x1B', at + 1)) {
    ++escapes;
    std::smatch m;
    // match_continuous ties the match to this escape; without it a good sequence later in the 64
    // bytes would hide a bad one.
    const std::string from = shown.substr(at, 64);
    ASSERT_TRUE(std::regex_search(from, m, allowed, std::regex_constants::match_continuous))
        << testing::PrintToString(from);
  }
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    ASSERT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n') << static_cast<int>(b);
  }
  EXPECT_GT(escapes, 0u);
}

}  // namespace
}  // namespace bbsquote::tool
