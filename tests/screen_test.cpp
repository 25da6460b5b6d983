#include "testing/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace bbsquote::testing {
namespace {

TEST(Screen, EraseInLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string row2;         // row 2, columns 1 to 6, afterwards
    int background;           // of row 2, column 4
    int row = 2, column = 3;  // the cursor, which erasing leaves where it is
  };
  const Case cases[] = {
      {"to the end", "\x1B[2;1Habcdef\x1B[2;3H\x1B[K", "ab    ", 0},
      {"to the end, with 0", "\x1B[2;1Habcdef\x1B[2;3H\x1B[0K", "ab    ", 0},
      {"from the start to the cursor", "\x1B[2;1Habcdef\x1B[2;3H\x1B[1K", "   def", 0},
      {"the whole line", "\x1B[2;1Habcdef\x1B[2;3H\x1B[2K", "      ", 0},
      {"in the current background", "\x1B[2;1Habcdef\x1B[2;3H\x1B[44m\x1B[K", "ab    ", 4},
      {"another row untouched", "\x1B[2;1Habcdef\x1B[3;1H\x1B[2K", "abcdef", 0, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Screen s(c.bytes);
    EXPECT_EQ(s.text(2, 1, 6), c.row2);
    EXPECT_EQ(s.cell(2, 4).bg, c.background);
    EXPECT_EQ(s.row(), c.row);
    EXPECT_EQ(s.column(), c.column);
    EXPECT_EQ(s.text(1, 1, 80), std::string(80, ' '));
  }
}

// How Wine's console redraws a screen the program cleared, after the terminal echoed a key
// typed before the console had turned echo off: each blank line is only "ESC[K".
TEST(Screen, WinesRedrawErasesAnEchoedKey) {
  std::string bytes = "\x1B[8;20H\x1B[32mPresent!\r\r\n\x1B[?25hx\x1B[?25l\x1B[m\x1B[H";
  for (int row = 1; row < 25; ++row) bytes += "\x1B[K\r\r\n";
  bytes += "\x1B[K\x1B[10;1H\x1B[?25h\x1B[H";
  const Screen s(bytes);
  EXPECT_TRUE(s.blank_except({}));
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
  EXPECT_FALSE(Screen(bytes.substr(0, bytes.find("\x1B[?25l"))).blank_except({8}));
}

}  // namespace
}  // namespace bbsquote::testing
