/*
 * Runs describe_log over a table of in-memory boards and compares the whole text it prints, so the
 * order of the ok, note and warn lines counts as much as their wording. Each case starts from a
 * fresh MemoryBoard, and its make function arranges the files and the probe's answers before the
 * call.
 */
#include "board_findings.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "testing/board.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::MemoryBoard;

// What check says of error.dat is what the run's failure path would do with it, on a board
// where it would otherwise write.
TEST(BoardFindings, TheLogAsAFailedRunWouldMeetIt) {
  struct Case {
    const char* what;
    std::function<void(MemoryBoard&)> make;
    std::string said;
  };
  // A std::string, not a literal, so that the literals in the table can be joined to it with +.
  const std::string not_written = ": a failed run would not write it and end in a diagnostic\n";
  const Case cases[] = {
      {"no log", [](MemoryBoard&) {}, "ok    error.dat does not exist: no failed run logged\n"},
      {"an empty log", [](MemoryBoard& b) { b.files.files["error.dat"] = ""; },
       "ok    error.dat holds 0 lines\n"},
      {"a log of failed runs",
       [](MemoryBoard& b) { b.files.files["ERROR.DAT"] = "one\r\ntwo\r\n"; },
       "note  ERROR.DAT holds 2 lines of failed runs: bbsquote-tool log shows them, log --clear "
       "empties the file\n"},
      {"a log with two names",
       [](MemoryBoard& b) {
         b.files.files["error.dat"] = "";
         // The count takes in error.dat itself, so 2 means one other name. The log is still
         // counted first; the warning follows as a second line.
         b.probe.names["error.dat"] = 2;
       },
       "ok    error.dat holds 0 lines\nwarn  error.dat: Has other names (hard links)" +
           not_written},
      {"a log that is no file", [](MemoryBoard& b) { b.probe.other_kinds.insert("error.dat"); },
       "warn  error.dat: Not a regular file" + not_written},
      {"a log that cannot be written",
       [](MemoryBoard& b) {
         b.files.files["error.dat"] = "x\r\n";
         b.probe.read_only.insert("error.dat");
       },
       "note  error.dat holds 1 line of failed runs: bbsquote-tool log shows them, log --clear "
       "empties the file\nwarn  error.dat: Permission denied" +
           not_written},
      {"a board directory that takes no new log",
       [](MemoryBoard& b) { b.probe.read_only.insert("."); },
       "warn  error.dat: Permission denied" + not_written},
      {"a board directory on a read-only mount",
       [](MemoryBoard& b) {
         b.probe.read_only.insert(".");
         // The directory refuses writes as in the case before, but the read-only mount is the
         // reason that must be reported.
         b.probe.space["."] = {1 << 30, 1000, true};
       },
       "warn  error.dat: Read-only file system" + not_written},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBoard board;
    c.make(board);
    // Copied after make has run, so the comparison is with the board as arranged.
    const auto before = board.files.files;
    std::ostringstream out;
    describe_log(board.files, board.probe, board.codec, out);
    EXPECT_EQ(out.str(), c.said);
    EXPECT_EQ(board.files.files, before);  // looked at, never written
  }
}

}  // namespace
}  // namespace bbsquote::tool
