#include "log.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::MemoryBoard;

TEST(Log, TheLastWholeLinesAndTheirCount) {
  struct Case {
    std::string log;
    std::size_t count;
    std::size_t lines;
    std::vector<std::string> last;
  };
  const std::string long_line(2000, 'x');
  const Case cases[] = {
      {"", 10, 0, {}},
      {"a\r\nb\r\nc\r\n", 2, 3, {"b", "c"}},
      {"a\r\nb\r\n", 10, 2, {"a", "b"}},
      {"a\r\nb\r\n", 0, 2, {}},
      {"\n\r\n\n", 2, 3, {"", ""}},
      // What follows the last line end (an end-of-text mark, a line cut off) is no line.
      {"a\r\nb\r\n\x1A", 10, 2, {"a", "b"}},
      {"a\nb", 10, 1, {"a"}},
      {long_line + "\r\nz\r\n", 2, 2, {std::string(512, 'x') + "...", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::escaped(c.log.substr(0, 20)));
    MemoryBoard board;
    board.files.files["error.dat"] = c.log;
    const auto tail = run_log(board.context, c.count);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->size, c.log.size());
    EXPECT_EQ(tail->read, c.log.size());
    EXPECT_EQ(tail->lines, c.lines);
    EXPECT_EQ(tail->last, c.last);
  }
  MemoryBoard empty;
  EXPECT_FALSE(run_log(empty.context, 1));
}

// Only the end of a large log is read: its lines are those that end there, the first of them cut
// at its front, and however many are asked for no more are kept.
TEST(Log, ALargeLogIsReadOnlyAtItsEnd) {
  const std::string line = "ERROR Can Not Find Quote.dat\r\n";  // 30 bytes
  std::string big;
  for (int i = 0; i < 20000; ++i) big += line;
  // 65536 bytes are 2184 whole lines and the last 16 bytes of the one before them.
  MemoryBoard board;
  board.files.files["ERROR.DAT"] = big;
  const auto all = run_log(board.context, 50'000'000);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size, big.size());
  EXPECT_EQ(all->read, kLogTailRead);
  EXPECT_EQ(all->lines, 2185u);
  ASSERT_EQ(all->last.size(), 2185u);
  EXPECT_EQ(all->last.front(), "...Find Quote.dat");
  EXPECT_EQ(all->last.back(), "ERROR Can Not Find Quote.dat");
  EXPECT_EQ(log_holds("ERROR.DAT", *all),
            "ERROR.DAT holds 600000 bytes of failed runs (2185 lines in its last 65536 bytes)");

  MemoryBoard newlines;
  newlines.files.files["error.dat"] = std::string(1'000'000, '\n');
  const auto empty_lines = run_log(newlines.context, 50'000'000);
  ASSERT_TRUE(empty_lines);
  EXPECT_EQ(empty_lines->lines, kLogTailRead);
  EXPECT_EQ(empty_lines->last.size(), kLogTailRead);
  EXPECT_EQ(empty_lines->last.front(), "");  // it begins where the tail does: not cut
}

// A file that holds no line is named for what it holds.
TEST(Log, WhatALogHolds) {
  struct Case {
    std::string log;
    std::string holds;
  };
  const Case cases[] = {
      {"", "error.dat is empty"},
      {"a\r\n", "error.dat holds 1 line of failed runs"},
      {"x", "error.dat holds 1 byte and no whole line"},
      {std::string(10, '\0'), "error.dat holds 10 bytes and no whole line (all 0x00)"},
      {std::string(100'000, '\0'),
       "error.dat holds 100000 bytes and no line end in its last 65536 bytes (all 0x00)"},
      {std::string(100'000, '\0') + "a\r\n",
       "error.dat holds 100003 bytes of failed runs (1 line in its last 65536 bytes)"},
      {"a\n" + std::string(100'000, 'x'),
       "error.dat holds 100002 bytes and no line end in its last 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holds);
    MemoryBoard board;
    board.files.files["error.dat"] = c.log;
    const auto tail = run_log(board.context, 10);
    ASSERT_TRUE(tail);
    EXPECT_EQ(log_holds("error.dat", *tail), c.holds);
  }
}

TEST(Log, ClearEmptiesTheFileInPlaceUnderItsLock) {
  MemoryBoard board;
  EXPECT_EQ(run_clear_log(board.context), std::nullopt);
  EXPECT_FALSE(board.files.files.contains("error.dat"));

  board.files.files["error.dat"] = "a\r\nb\r\n";
  board.files.locked_elsewhere.insert("error.dat");
  try {
    run_clear_log(board.context);
    ADD_FAILURE() << "cleared a log locked elsewhere";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "error.dat: another program holds its lock; nothing was cleared");
  }
  EXPECT_EQ(board.files.files["error.dat"], "a\r\nb\r\n");

  board.files.locked_elsewhere.clear();
  board.files.events.clear();
  const auto cleared = run_clear_log(board.context);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->lines, 2u);
  EXPECT_EQ(board.files.files["error.dat"], "");
  // One open: what is counted is the file that is cut.
  const std::vector<std::string> in_place = {"lock .", "open error.dat", "lock error.dat"};
  EXPECT_EQ(board.files.events, in_place);
}

}  // namespace
}  // namespace bbsquote::tool
