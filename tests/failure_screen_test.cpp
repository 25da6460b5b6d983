/*
 * Tests the path taken when a needed file is missing: fail draws a message on the console, adds a
 * line to the log and waits on the keyboard. The log may end with a 0x1A end-of-file mark, so
 * log_write_offset looks for one in the tail and append_log_line writes there instead of at the
 * end. The fakes record events, file contents and waits. If the log cannot be opened there is no
 * wait, while a line that cannot be stored is reported after it.
 */
#include "failure_screen.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::FakeKeyboard;
using testing::MemoryFileSystem;
using testing::RecordingConsole;

TEST(FailureScreen, LogWriteOffset) {
  struct Case {
    std::uint64_t size;
    std::string tail;
    std::uint64_t expected;
  };
  // The offset is size - tail length + index of the first mark, or size when there is none. For
  // 1000 bytes a 128-byte tail starts at 872, so a mark at index 127 gives 999 and one at index 0
  // gives 872.
  const Case cases[] = {
      {0, "", 0},
      {5, "abc\r\n", 5},
      {3, "ab\x1A", 2},
      {4,
       "\x1A"
       "a\x1A"
       "b",
       0},  // the first mark wins
      {1000, std::string(127, 'x') + "\x1A", 999},
      {1000, "\x1A" + std::string(127, 'x'), 872},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(log_write_offset(c.size, c.tail), c.expected);
  }
}

TEST(FailureScreen, AppendLogLine) {
  struct Case {
    std::string before, after;
  };
  const std::string line = "ERROR Can Not Find Quote.dat\r\n";
  // The line is 28 characters plus CR LF, 30 bytes. Written at offset 1 it covers the mark and 29
  // of the 60 z, leaving 31. In the last case the file has 201 bytes, so its last 128 start at
  // offset 73 and the mark at 0 is not seen.
  const Case cases[] = {
      {"", line},
      {"old\r\n", "old\r\n" + line},
      {"old\r\n\x1A", "old\r\n" + line},  // the mark is overwritten
      {"old\x1A"
       "ab",
       "old" + line},  // shorter rest: overwritten
      {"a\x1A" + std::string(60, 'z'),
       "a" + line + std::string(31, 'z')},  // longer rest: what the line does not reach stays
      {"\x1A" + std::string(200, 'z'), "\x1A" + std::string(200, 'z') + line},  // mark too early
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::hex_window(c.before, 0));
    MemoryFileSystem fs;
    if (!c.before.empty()) fs.files["error.dat"] = c.before;
    // The handle from open_log is a temporary destroyed at the end of this statement, so the log
    // is closed before the checks.
    append_log_line(*open_log(fs, "error.dat"), "ERROR Can Not Find Quote.dat");
    EXPECT_TRUE(testing::same_bytes(c.after, fs.files["error.dat"]));
    EXPECT_EQ(fs.open_now, 0);
  }
}

TEST(FailureScreen, ALockHeldElsewhereStillGetsTheLineInWhereTheMarkPutsIt) {
  struct Case {
    std::string before, after;
  };
  const std::string line = "ERROR Can Not Find Quote.dat\r\n";
  const Case cases[] = {
      {"old\r\n", "old\r\n" + line},
      {"old\r\n\x1A", "old\r\n" + line},
      {"a\x1A" + std::string(60, 'z'), "a" + line + std::string(31, 'z')},
      {"\x1A" + std::string(200, 'z'), "\x1A" + std::string(200, 'z') + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::hex_window(c.before, 0));
    MemoryFileSystem fs;
    fs.files["error.dat"] = c.before;
    fs.locked_elsewhere.insert("error.dat");
    append_log_line(*open_log(fs, "error.dat"), "ERROR Can Not Find Quote.dat");
    EXPECT_TRUE(testing::same_bytes(c.after, fs.files["error.dat"]));
    EXPECT_EQ(fs.open_now, 0);
  }
}

TEST(FailureScreen, TheWaitEndsShortOfFiveSecondsWithRoomForTheScheduler) {
  // How late a loaded machine may wake a sleeper, beyond the time asked for.
  constexpr std::chrono::milliseconds kSchedulingAllowance{20};
  MemoryFileSystem fs;
  RecordingConsole console;
  FakeKeyboard keyboard;
  DosNames names(fs, {"error.dat"});
  fail(fs, console, keyboard, names, "Quote.dat");
  ASSERT_EQ(keyboard.waits.size(), 1u);
  // Together the two bounds allow a wait of 4940 to 4980 ms.
  EXPECT_GE(keyboard.waits[0], std::chrono::milliseconds(4940));
  EXPECT_LE(keyboard.waits[0] + kSchedulingAllowance, std::chrono::milliseconds(5000));
}

TEST(FailureScreen, ALinkAsTheLogIsNotWritten) {
  MemoryFileSystem fs;
  fs.links.insert("error.dat");
  EXPECT_THROW(open_log(fs, "error.dat"), Failure);
  EXPECT_FALSE(fs.files.contains("error.dat"));
}

TEST(FailureScreen, FailurePathDrawsLogsAndWaits) {
  MemoryFileSystem fs;
  // The log is looked up in any case, so the line lands in this file although it is asked for as
  // error.dat.
  fs.files["ERROR.DAT"] = "earlier\r\n";
  RecordingConsole console;
  FakeKeyboard keyboard;
  DosNames names(fs, {"error.dat"});
  fail(fs, console, keyboard, names, "Quote.ctl");
  EXPECT_EQ(console.events, (std::vector<std::string>{
                                "move 6 20", "colour 2 0", "line ERROR Can Not Find Quote.ctl",
                                "move 8 20", "line Please Make sure all files are Present!"}));
  EXPECT_EQ(fs.files["ERROR.DAT"], "earlier\r\nERROR Can Not Find Quote.ctl\r\n");
  EXPECT_EQ(keyboard.waits, std::vector<std::chrono::milliseconds>{kFailureWait});
}

TEST(FailureScreen, ALineThatCannotBeStoredFailsAfterTheWaitWithTheLogClosed) {
  MemoryFileSystem fs;
  fs.files["error.dat"] = "earlier\r\n";
  fs.refuse_write.insert("error.dat");
  RecordingConsole console;
  FakeKeyboard keyboard;
  // Staying at -1 would show that the wait was never reached, since the count of open files is
  // taken during it.
  int open_then = -1;
  keyboard.during_wait = [&] { open_then = fs.open_now; };
  DosNames names(fs, {"error.dat"});
  EXPECT_THROW(fail(fs, console, keyboard, names, "Quote.dat"), Failure);
  EXPECT_EQ(keyboard.waits, std::vector<std::chrono::milliseconds>{kFailureWait});
  EXPECT_EQ(open_then, 0) << "the log is held open through the wait";
  EXPECT_EQ(console.events.size(), 5u);
  EXPECT_EQ(fs.files["error.dat"], "earlier\r\n");
}

TEST(FailureScreen, FailurePathThatCannotLogDoesNotWait) {
  MemoryFileSystem fs;
  fs.refuse_open["error.dat"] = "Permission denied";
  RecordingConsole console;
  FakeKeyboard keyboard;
  DosNames names(fs, {"error.dat"});
  EXPECT_THROW(fail(fs, console, keyboard, names, "Quote.dat"), Failure);
  EXPECT_TRUE(keyboard.waits.empty());
}

}  // namespace
}  // namespace bbsquote
