/*
 * Checks decoding of UTF-8 one character at a time, the walk over a whole text built on such
 * characters, and encoding as the way back. Malformed input is an ordinary result here, reported
 * as kInvalid.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace bbsquote::tool::utf8 {
namespace {

// Every malformed sequence has length 1, however many bytes look like part of it, so a caller can
// step one byte on and find the next good character.
TEST(Utf8, DecodesWellFormedCharactersOnly) {
  struct Case {
    std::string text;
    char32_t code;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x80\x9C", 0x201C, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\xAF", kInvalid, 1},          // overlong "/"
      {"\xE0\x80\xAF", kInvalid, 1},      // overlong, three bytes
      {"\xED\xA0\x80", kInvalid, 1},      // a surrogate
      {"\xF4\x90\x80\x80", kInvalid, 1},  // beyond U+10FFFF
      {"\xE2\x80", kInvalid, 1},          // cut short
      {"\xE2(\x9C", kInvalid, 1},         // a continuation missing
      {"\x9B", kInvalid, 1},              // a continuation byte on its own
      {"\xFF", kInvalid, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Character got = decode(c.text, 0);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.length, c.length);
  }
}

TEST(Utf8, WalksTextAndFindsTheFirstError) {
  // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
  // \xFF escape.
  const std::string text =
      "a\xC3\xA9\xFF"
      "b";
  std::u32string codes;
  std::string offsets;
  EXPECT_EQ(for_each_character(text,
                               [&](Character c, std::size_t at) {
                                 codes += c.code;
                                 offsets += std::to_string(at);
                                 return true;
                               }),
            text.size());
  EXPECT_EQ(codes, (std::u32string{U'a', 0xE9, kInvalid, U'b'}));
  // One digit per character: 'a' at 0, the two-byte character at 1, the bad byte at 3 and 'b' at
  // 4.
  EXPECT_EQ(offsets, "0134");
  EXPECT_EQ(first_error(text), 3u);
  EXPECT_EQ(first_error("caf\xC3\xA9"), std::nullopt);
  EXPECT_EQ(first_error(""), std::nullopt);
}

TEST(Utf8, AppendIsDecodesInverse) {
  // The values sit at the edges of the encoded lengths: 0x7FF is the last of two bytes, 0x800 the
  // first of three, 0x10000 the first of four.
  for (const char32_t code : {char32_t{0x41}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFD},
                              char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string text;
    append(text, code);
    const Character c = decode(text, 0);
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.length, text.size());
  }
}

}  // namespace
}  // namespace bbsquote::tool::utf8
