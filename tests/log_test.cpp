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
      // What follows the last line end (an end-of-text mark, a line cut off) is no line.
      {"a\r\nb\r\n\x1A", 10, 2, {"a", "b"}},
      {"a\nb", 10, 1, {"a"}},
      {long_line + "\r\nz\r\n", 2, 2, {std::string(512, 'x') + "...", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::escaped(c.log.substr(0, 20)));
    MemoryBoard board;
    board.files.files["error.dat"] = c.log;
    const LogTail tail = run_log(board.context, c.count);
    EXPECT_TRUE(tail.exists);
    EXPECT_EQ(tail.lines, c.lines);
    EXPECT_EQ(tail.last, c.last);
  }
  // A log read a piece at a time counts the same.
  MemoryBoard board;
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "ERROR Can Not Find Quote.dat\r\n";
  board.files.files["ERROR.DAT"] = big;
  EXPECT_EQ(run_log(board.context, 1).lines, 20000u);
  MemoryBoard empty;
  EXPECT_FALSE(run_log(empty.context, 1).exists);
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
  EXPECT_EQ(run_clear_log(board.context), 2u);
  EXPECT_EQ(board.files.files["error.dat"], "");
  const std::vector<std::string> in_place = {"lock .", "open error.dat", "lock error.dat",
                                             "open error.dat"};
  EXPECT_EQ(board.files.events, in_place);
}

}  // namespace
}  // namespace bbsquote::tool
