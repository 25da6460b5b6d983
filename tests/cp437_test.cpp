#include "cp437.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(codec.to_cp437(utf8, "x"), cp437);
    EXPECT_EQ(codec.from_cp437(cp437), utf8);
  }
}

TEST(Cp437, NamesTheCharacterWithNoForm) {
  const Cp437Codec codec(false);
  const std::pair<std::string, std::string> cases[] = {
      {"snow ☃ here", "f:3, column 6: U+2603 (☃) has no form in code page 437"},
      {"é€", "f:3, column 2: U+20AC (€) has no form in code page 437"},
      {"bad \xFF byte", "f:3: not valid UTF-8 at byte 5"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      codec.to_cp437(text, "f:3");
      ADD_FAILURE() << "converted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), message);
    }
  }
}

TEST(Cp437, ControlBytesAreShownNotSent) {
  const Cp437Codec codec(false);
  EXPECT_EQ(codec.from_cp437(std::string("a\x1B[2J\0b", 7)), "a\\x1B[2J\\x00b");
  const Cp437Codec raw(true);
  EXPECT_EQ(raw.from_cp437("a\x1B\xDB"), "a\x1B\xDB");
  EXPECT_EQ(raw.to_cp437("\xE2\x98\x83", "x"), "\xE2\x98\x83");
}

}  // namespace
}  // namespace bbsquote::tool
