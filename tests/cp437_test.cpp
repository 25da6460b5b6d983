/*
 * Tests conversion between UTF-8 or a named encoding and code page 437, along with the checks on
 * text bound for a board. Text goes in through a throwing conversion that puts the caller's place
 * before its message, or a strict one that returns a BoardText with the bytes or a problem;
 * from_cp437_lossy brings it back. A codec built with true passes bytes through both ways, while
 * printable escapes controls in either mode. The last two tests cover separate helpers that judge
 * the encoding of unknown bytes.
 */
#include "cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cp437_platform.h"
#include "failure.h"

namespace bbsquote::tool {
namespace {

// The tests run in the "C" locale, which the codec reads as UTF-8.
TEST(Cp437, ConvertsBothWays) {
  const Cp437Codec codec(false);
  EXPECT_EQ(codec.locale_charset(), "UTF-8");
  const std::pair<std::string, std::string> cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"Café", "Caf\x82"},
      {"█▄▌▐▀", "\xDB\xDC\xDD\xDE\xDF"},
      {"½ ± ß", "\xAB \xF1 \xE1"},
  };
  for (const auto& [utf8, cp437] : cases) {
    SCOPED_TRACE(utf8);
    EXPECT_EQ(codec.to_cp437_or_throw(utf8, "x"), cp437);
    EXPECT_EQ(codec.from_cp437_lossy(cp437), utf8);
  }
}

TEST(Cp437, NamesTheCharacterWithNoForm) {
  const Cp437Codec codec(false);
  // Columns count characters and byte positions count bytes, both from 1: in the second case the
  // euro sign is column 2 although é takes two bytes before it, and in the third 0xFF is byte 5,
  // after "bad ".
  const std::pair<std::string, std::string> cases[] = {
      {"snow ☃ here", "f:3, column 6: U+2603 (☃) has no form in code page 437"},
      {"é€", "f:3, column 2: U+20AC (€) has no form in code page 437"},
      {"bad \xFF byte", "f:3: not valid UTF-8 at byte 5"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      codec.to_cp437_or_throw(text, "f:3");
      ADD_FAILURE() << "converted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), message);
    }
  }
}

TEST(Cp437, ControlBytesAreShownNotSent) {
  const Cp437Codec codec(false);
  // The explicit length of 7 keeps the NUL inside the string; without it the text would end after
  // "J".
  EXPECT_EQ(codec.from_cp437_lossy(std::string("a\x1B[2J\0b", 7)), "a\\x1B[2J\\x00b");
  const Cp437Codec raw(true);
  EXPECT_EQ(raw.from_cp437_lossy("a\x1B\xDB"), "a\x1B\xDB");
  EXPECT_EQ(raw.to_cp437_or_throw("\xE2\x98\x83", "x"), "\xE2\x98\x83");
}

TEST(Cp437, TextOnTheWayInIsCleanedOrRefused) {
  const Cp437Codec codec(false);
  using P = BoardText::Problem;
  struct Case {
    std::string text, encoding;
    P problem;
    std::string result;  // the bytes, or the message
  };
  // An empty encoding name is read as UTF-8 here, and a tab becomes one blank instead of being
  // refused. C1 characters are refused in UTF-8 and ISO-8859-1 alike and named by code point,
  // while C0 bytes and 0x7F are named as bytes. A bad sequence is placed at its first byte: "cut "
  // is 4 bytes, so the broken one starts at byte 5.
  const Case cases[] = {
      {"a\tb\t", "", P::none, "a b "},
      {"line\nbreak", "", P::control, ", column 5: control byte \\x0A"},
      {"é\x7F", "", P::control, ", column 2: control byte \\x7F"},
      {"x\xC2\x9B[2J", "", P::control, ", column 2: control character U+009B"},
      {"\xC0\xAF overlong", "", P::not_encoded, ": not valid UTF-8 at byte 1"},
      {"ab\xED\xA0\x80", "", P::not_encoded, ": not valid UTF-8 at byte 3"},  // a surrogate
      {"cut \xE2\x96", "", P::not_encoded, ": not valid UTF-8 at byte 5"},
      {"caf\xE9", "ISO-8859-1", P::none, "caf\x82"},
      {"\x85 next line", "ISO-8859-1", P::control, ", column 1: control character U+0085"},
      {"caf\x82\t\xDB", "CP437", P::none, "caf\x82 \xDB"},
      {"\x01 face", "cp437", P::control, ", column 1: control byte \\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const BoardText out = codec.to_cp437_strict(c.text, c.encoding);
    EXPECT_EQ(out.problem, c.problem);
    EXPECT_EQ(c.problem == P::none ? out.cp437 : out.message, c.result);
  }
  const Cp437Codec raw(true);
  EXPECT_EQ(raw.to_cp437_strict("a\tb\n\xFF", "").cp437, "a\tb\n\xFF");
}

// The codec's own table of glyphs must give what the system's converter gives, for every
// character of the Basic Multilingual Plane and in the midst of other text.
TEST(Cp437, EveryCharacterConvertsAsTheConverterDoes) {
  const Cp437Codec codec(false);
  BoardText out;
  // Starts at U+00A0 because U+0080 to U+009F are refused as controls, not as no_form. Surrogates
  // are skipped since they have no valid UTF-8 form.
  for (std::uint32_t code = 0xA0; code <= 0xFFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::string utf8;
    // Encodes by hand, two bytes below U+0800 and three from there on. U+00E9 gives 0xC0 | 3 =
    // 0xC3 and 0x80 | 0x29 = 0xA9; U+2588 gives 0xE2, 0x96, 0x88.
    if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | code >> 6);
    } else {
      utf8 += static_cast<char>(0xE0 | code >> 12);
      utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
    std::string expected;
    std::size_t stopped = 0;
    const bool converts = platform::convert("CP437", "UTF-8", utf8, &expected, &stopped, false);
    // One BoardText serves the whole loop, so a call must replace what the previous one left in
    // it. The tab counts as one character, which puts the tested one at column 3.
    codec.to_cp437_strict("a\t" + utf8 + "z", "", out);
    SCOPED_TRACE(code);
    if (converts) {
      EXPECT_EQ(out.problem, BoardText::Problem::none);
      EXPECT_EQ(out.cp437, "a " + expected + "z");
    } else {
      EXPECT_EQ(out.problem, BoardText::Problem::no_form);
      EXPECT_TRUE(out.message.starts_with(", column 3: U+")) << out.message;
    }
  }
}

TEST(Cp437, MessagesShowControlCharactersEscaped) {
  for (const bool raw : {false, true}) {
    const Cp437Codec codec(raw);
    EXPECT_EQ(codec.printable("bell\x07 csi\xC2\x9B esc\x1B[2J é\x7F"),
              "bell\\x07 csiU+009B esc\\x1B[2J é\\x7F");
    // A lone C1 byte, which a terminal reading bytes takes for a control; other stray bytes
    // and the C1 values inside characters stay.
    EXPECT_EQ(codec.printable("name\x9B[2J \xFF \xC4\x9B"), "name\\x9B[2J \xFF \xC4\x9B");
    // The format characters that reorder or hide what follows them on a terminal.
    EXPECT_EQ(codec.printable("a\u202Etxt.exe b\u2066c\u2069 d\u200Be\u200F \uFEFF\u061C\u2028"),
              "aU+202Etxt.exe bU+2066cU+2069 dU+200BeU+200F U+FEFFU+061CU+2028");
  }
}

TEST(Cp437, AGlyphOfAControlByteIsNamedSo) {
  const Cp437Codec codec(false);
  const std::pair<std::string, std::string> cases[] = {
      {"I ♥ BBS",
       ", column 3: U+2665 (♥) stands for control byte \\x03, which a bulletin cannot "
       "hold"},
      {"home ⌂",
       ", column 6: U+2302 (⌂) stands for control byte \\x7F, which a bulletin cannot "
       "hold"},
      {"¶", ", column 1: U+00B6 (¶) stands for control byte \\x14, which a bulletin cannot hold"},
  };
  for (const auto& [text, message] : cases) {
    // These glyphs belong to bytes that the control check forbids, so converting them would let a
    // control through; they end as no_form with the byte named.
    const BoardText out = codec.to_cp437_strict(text);
    EXPECT_EQ(out.problem, BoardText::Problem::no_form);
    EXPECT_EQ(out.message, message);
  }
}

TEST(Cp437, TransliterationSpellsWhatCodePage437Lacks) {
  const Cp437Codec codec(false);
  const Cp437Options translit{.transliterate = true, .list_changes = true};
  struct Case {
    std::string text, cp437;
    std::size_t changed;
  };
  // The count is of characters replaced, not bytes written: the first case changes two quotes, Á,
  // the dash and the ellipsis, which is 5, though the ellipsis alone becomes three dots.
  const Case cases[] = {
      {"“Ágnes” — naïve…", "\"Agnes\" - na\x8Bve...", 5},  // ï is in code page 437: kept
      {"ﬁne ™ ‼", "fine TM !!", 3},
      {"é ½ █", "\x82 \xAB \xDB", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const BoardText out = codec.to_cp437_strict(c.text, "", translit);
    EXPECT_EQ(out.problem, BoardText::Problem::none) << out.message;
    EXPECT_EQ(out.cp437, c.cp437);
    EXPECT_EQ(out.transliterated, c.changed);
    EXPECT_EQ(out.changes.size(), c.changed);
  }
  EXPECT_EQ(
      codec.to_cp437_strict("“Á", "", translit).changes,
      (std::vector<std::string>{", column 1: U+201C (“) as \"", ", column 2: U+00C1 (Á) as A"}));
  // No plainer spelling: still a problem, at its column.
  const BoardText none = codec.to_cp437_strict("Łódź ☃", "", translit);
  EXPECT_EQ(none.problem, BoardText::Problem::no_form);
  // The message names the first failing character, so the snowman further on is not mentioned.
  EXPECT_EQ(none.message, ", column 1: U+0141 (Ł) has no form in code page 437");
  // Without the option nothing is spelt otherwise.
  EXPECT_EQ(codec.to_cp437_strict("“x”").problem, BoardText::Problem::no_form);
}

TEST(Cp437, OverstrikeIsResolvedBeforeTheControlCheck) {
  const Cp437Codec codec(false);
  const Cp437Options overstrike{.overstrike = true};
  for (const std::string encoding : {"", "CP437"}) {
    SCOPED_TRACE(encoding);
    // A letter struck over itself or over an underscore leaves one letter: two pairs in "up" and
    // four in "bold" make 6. Were the control check first, the backspaces would be refused.
    const BoardText out = codec.to_cp437_strict("_\bu_\bp b\bbo\bol\bld\bd", encoding, overstrike);
    EXPECT_EQ(out.problem, BoardText::Problem::none) << out.message;
    EXPECT_EQ(out.cp437, "up bold");
    EXPECT_EQ(out.overstrikes, 6u);
    // A backspace at the very start has nothing before it to strike over, so it is left for the
    // control check.
    EXPECT_EQ(codec.to_cp437_strict("\bX", encoding, overstrike).message,
              ", column 1: control byte \\x08");
  }
}

TEST(Cp437, BytesThatLookLikeUtf8) {
  EXPECT_TRUE(looks_like_utf8("Gr\xC3\xBC\xC3\x9F"));
  // Plain ASCII is valid UTF-8 but gives no evidence, so at least one multi-byte character is
  // needed.
  EXPECT_FALSE(looks_like_utf8("plain ASCII"));
  EXPECT_FALSE(looks_like_utf8("caf\x82 \xDB\xDB"));    // code page 437
  EXPECT_FALSE(looks_like_utf8("\xC3\xBC then \xFF"));  // not all of it
}

TEST(Cp437, TheCodeWhoseLettersSitInsideWords) {
  struct Case {
    std::vector<std::string> lines;
    EightBitCode code;
  };
  // Some literals are split because a hex escape takes every hex digit after it: "\x81cher" would
  // run on into the c.
  const Case cases[] = {
      // "löschen", "Bücher", "Grüße" in each code.
      {{"l\x94schen und B\x81"
        "cher"},
       EightBitCode::cp437},
      {{"l\xF6schen und B\xFC"
        "cher",
        "Gr\xFC\xDF"
        "e"},
       EightBitCode::latin1},
      {{"caf\xE9 au lait"}, EightBitCode::latin1},  // at a word's end
      // Typographic quotes, which only Windows-1252 has, around Latin-1 letters.
      {{"\x93Sch\xF6n\x94, sagte sie \x96 gr\xFC\xDF"
        "e"},
       EightBitCode::windows_1252},
      {{"\x8A"
        "koda \x9A\xEDpek"},
       EightBitCode::windows_1252},  // Škoda šípek
      // Nothing inside a word, or as much for each: both are named.
      {{"bad \xFF byte", "\xB0\xB1\xB2"}, EightBitCode::unsure},
      {{"plain"}, EightBitCode::unsure},
      {{"B\x81"
        "cher",
        "l\xF6schen"},
       EightBitCode::unsure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    // Evidence from all lines is added up before the verdict, which is how the last case ends as a
    // tie: one letter inside a word for code page 437, one for Latin-1.
    EightBitLetters letters;
    for (const auto& line : c.lines) weigh_eight_bit(line, letters);
    EXPECT_EQ(likelier_code(letters), c.code);
  }
}

}  // namespace
}  // namespace bbsquote::tool
