/*
 * Checks select_codes, which turns a board's type letter into a clear code and a pause code: A to
 * E in either case give a listed pair, and the other byte values give two empty views.
 */
#include "code_sets.h"

#include <gtest/gtest.h>

#include <string>

namespace bbsquote {
namespace {

TEST(CodeSets, EachLetterInEitherCase) {
  struct Case {
    char type;
    std::string_view clear, pause;
  };
  const Case cases[] = {
      {'A', "\x0C", "\x01"},     {'a', "\x0C", "\x01"},     {'B', "@CLS@", "@PAUSE@"},
      {'b', "@CLS@", "@PAUSE@"}, {'C', "\x0C", "\x01"},     {'c', "\x0C", "\x01"},
      {'D', "@CLS@", "@PAUSE@"}, {'d', "@CLS@", "@PAUSE@"}, {'E', "%CL", "%PA"},
      {'e', "%CL", "%PA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.type));
    EXPECT_EQ(select_codes(c.type).clear, c.clear);
    EXPECT_EQ(select_codes(c.type).pause, c.pause);
  }
}

TEST(CodeSets, EveryOtherByteGivesNoCodes) {
  for (int byte = 0; byte < 256; ++byte) {
    // Values from 128 up turn negative where char is signed; either way they miss both letter
    // ranges below.
    const char c = static_cast<char>(byte);
    if ((c >= 'A' && c <= 'E') || (c >= 'a' && c <= 'e')) continue;
    SCOPED_TRACE(byte);
    EXPECT_TRUE(select_codes(c).clear.empty());
    EXPECT_TRUE(select_codes(c).pause.empty());
  }
}

}  // namespace
}  // namespace bbsquote
