/*
 * Runs check on boards held in memory and compares its report, as exact text, with what each state
 * of the board should bring. A MemoryBoard joins a fake file system, a probe that answers
 * questions about permissions, free space and kinds of file, and the context handed to run_check.
 * The first test pins a whole report down; the second starts from a board without warnings,
 * changes one thing and looks for the finding. No program is started here, so faults such as a
 * full disk or a read-only mount are simply set as values.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <functional>

#include "as_user.h"
#include "control_file.h"
#include "quote_pool.h"
#include "run_words.h"
#include "testing/board.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::MemoryBoard;
using testing::quote_records;

std::string control(std::string_view output) {
  return testing::control_record("a", "", "", 'A', output);
}

// The closing line for failures that the run shows on the screen and logs. Other failures end in
// the sentence about a one-line diagnostic instead, so a case that appends this text also pins
// down which of the two endings check foretells.
const std::string kScreen =
    "bbsquote would show \"ERROR Can Not Find Quote.dat\", log it in error.dat and write no "
    "bulletin.\n";

TEST(Check, AWorkingBoard) {
  MemoryBoard board;
  // Two records of 64 bytes give the 128 bytes and the pool of 2. The output path loses its drive
  // and gets forward slashes, so C:\TEXT\W.ANS is reported as TEXT/W.ANS, a directory that has to
  // be listed in the fake. Two lines already in error.dat bring a note and do not stop the
  // bulletin.
  board.files.files = {{"Quote.ctl", control("C:\\TEXT\\W.ANS")},
                       {"Quote.dat", quote_records({"a", "b"})},
                       {"error.dat", "one\r\ntwo\r\n"}};
  board.files.directories = {"TEXT"};
  const CheckResult result = run_check(board.context);
  EXPECT_TRUE(result.would_write);
  EXPECT_EQ(
      result.report,
      "ok    Quote.ctl: 118 bytes\n"
      "ok    Quote.dat: 128 bytes\n"
      "ok    pool of 2 quotes\n"
      "ok    bulletin C:\\TEXT\\W.ANS -> TEXT/W.ANS\n"
      "note  error.dat holds 2 lines of failed runs: bbsquote-tool log shows them, log --clear "
      "empties the file\n"
      "bbsquote would write a bulletin with one of 2 quotes to TEXT/W.ANS.\n");
}

// Each case changes a working board (bulletin TEXT/W.ANS, one quote, no log) in one way.
TEST(Check, EachFindingOnItsBoard) {
  // The expected text is looked for anywhere in the report, so it may be the beginning of a line
  // or several lines in a row. A finding that fails must also turn would_write off, and one that
  // doesn't must leave it on. as_root marks the warnings that matter just to a run as root.
  struct Case {
    const char* what;
    std::function<void(MemoryBoard&)> change;
    std::string line;  // the finding, a line of the report
    bool fails;
    bool as_root = false;
  };
  // The file system of `directory` with `left` on it.
  const auto space_of = [](std::string directory, FreeSpace left) {
    // Captures by value, because the returned function is called after space_of has ended and its
    // parameters are gone.
    return [=](MemoryBoard& b) { b.probe.space[directory] = left; };
  };
  const Case cases[] = {
      {"no control file", [](MemoryBoard& b) { b.files.files.erase("Quote.ctl"); },
       "FAIL  Quote.ctl is missing: bbsquote-tool init makes it\n", true},
      {"a control file that cannot be opened",
       [](MemoryBoard& b) { b.files.refuse_open["Quote.ctl"] = "Is a directory"; },
       "FAIL  Quote.ctl: Is a directory: put the file itself there (bbsquote-tool init makes it)\n"
       "bbsquote would stop with a one-line diagnostic and write no bulletin.\n",
       true},
      {"a board on sshfs",
       [](MemoryBoard& b) { b.probe.local_locks = "a FUSE file system (fuse.sshfs from h:/b)"; },
       "warn  the board is on a FUSE file system (fuse.sshfs from h:/b): its locks may hold on "
       "this machine alone, so commands run on other machines are not kept out; run "
       "bbsquote-tool on one machine\n",
       false},
      {"an empty quote file and a directory as the lock file",
       [](MemoryBoard& b) {
         // Both changes are needed: the lock comes into play when the generator is about to delete
         // an empty quote file.
         b.files.files["Quote.dat"] = "";
         b.files.directories.insert("bbsquote-tool.lock");
       },
       "FAIL  bbsquote-tool.lock: Is a directory, so the board's lock cannot be taken: remove it: "
       "the next command of bbsquote-tool makes the lock file again\n" +
           kScreen,
       true},
      {"an empty quote file", [](MemoryBoard& b) { b.files.files["Quote.dat"] = ""; },
       "FAIL  Quote.dat is empty (the generator would delete it): bbsquote-tool import or add "
       "fills "
       "it\n" +
           kScreen,
       true},
      {"a quote file one byte too long",
       [](MemoryBoard& b) { b.files.files["Quote.dat"] = std::string(2'097'120, ' '); },
       "FAIL  Quote.dat holds more than 32767 quotes (it must be at most 2097119 bytes): take "
       "quotes out with bbsquote-tool remove\n" +
           kScreen,
       true},
      {"the largest quote file",
       [](MemoryBoard& b) { b.files.files["Quote.dat"] = std::string(2'097'119, ' '); },
       "ok    pool of 32767 quotes\n", false},
      {"no output directory", [](MemoryBoard& b) { b.files.directories.clear(); },
       "FAIL  directory TEXT does not exist: make it (mkdir TEXT), or name another in the output "
       "path\n" +
           kScreen,
       true},
      {"a directory as the bulletin",
       [](MemoryBoard& b) { b.files.directories.insert("TEXT/W.ANS"); },
       "FAIL  TEXT/W.ANS: Is a directory: name another file in the output path (bbsquote-tool "
       "init --force --output PATH)\n",
       true},
      {"a FIFO as the bulletin",
       [](MemoryBoard& b) {
         // Indexing creates an empty entry, so that the path exists before the probe calls it
         // something other than a regular file.
         b.files.files["TEXT/W.ANS"];  // something is there
         b.probe.other_kinds.insert("TEXT/W.ANS");
       },
       "FAIL  TEXT/W.ANS: Not a regular file: name another file in the output path "
       "(bbsquote-tool init --force --output PATH)\n",
       true},
      {"a bulletin that cannot be written",
       [](MemoryBoard& b) {
         // The file has to exist, or check would ask whether the directory lets a new file in,
         // which is the next case.
         b.files.files["TEXT/W.ANS"] = "old";
         b.probe.read_only.insert("TEXT/W.ANS");
       },
       "FAIL  TEXT/W.ANS cannot be written: " + grant_write_command(absolute_path("TEXT/W.ANS")) +
           "\n",
       true},
      {"an output directory closed to new files",
       [](MemoryBoard& b) { b.probe.read_only.insert("TEXT"); },
       "FAIL  directory TEXT does not let a new file in: " +
           grant_write_command(absolute_path("TEXT")) + "\n",
       true},
      {"a link as the bulletin", [](MemoryBoard& b) { b.files.links.insert("TEXT/W.ANS"); },
       "warn  TEXT/W.ANS is a symbolic link: each run replaces the link with a file; name the "
       "file itself in the output path\n",
       false},
      {"a control file others can change, as root",
       [](MemoryBoard& b) { b.probe.others_may_write.insert("Quote.ctl"); },
       "warn  Quote.ctl (or the directory holding it) can be changed by users other than root, "
       "who then decide where a run as root writes: run bbsquote as the board's own user\n",
       false, true},
      {"an output directory others can change, as root",
       [](MemoryBoard& b) { b.probe.others_may_write.insert("TEXT"); },
       "warn  directory TEXT can be written by users other than root: run bbsquote as the "
       "board's own user\n",
       false, true},
      {"a directory on the bulletin's way that others can change",
       [](MemoryBoard& b) { b.probe.shared.insert("TEXT"); },
       "warn  directory TEXT on the way to the bulletin can be changed by other users: a link "
       "they put there stops every run\n",
       false},
      {"temporary files that killed writes left",
       [](MemoryBoard& b) {
         b.probe.stale["TEXT"] = {".bbsquote-Ab3dE9", ".bbsquote-zz0000"};
       },
       "note  TEXT holds 2 temporary files that killed writes left: .bbsquote-Ab3dE9 "
       ".bbsquote-zz0000; about one run in 64, at random, removes them\n",
       false},
      {"an output directory on a read-only mount",
       [](MemoryBoard& b) {
         // The directory is closed to writing both here and in the earlier case about new files.
         // The mount's read-only flag, the third value, makes the difference: the report names the
         // mount and not a command that grants write permission, which could not help.
         b.probe.read_only.insert("TEXT");
         b.probe.space["TEXT"] = {1 << 30, 1000, true};
       },
       "FAIL  TEXT/W.ANS: Read-only file system: its file system is mounted read-only", true},
      {"a log on a read-only mount",
       [](MemoryBoard& b) {
         // Without Quote.dat the run fails and wants to log, and the log's own directory is on a
         // read-only mount. The report must therefore foretell the diagnostic about error.dat as
         // well.
         b.files.files.erase("Quote.dat");
         b.probe.read_only.insert(".");
         b.probe.space["."] = {1 << 30, 1000, true};
       },
       "then stop with a one-line diagnostic (error.dat: Read-only file system)", true},
      {"no block left for the bulletin", space_of("TEXT", {0, 1000, false}),
       "FAIL  no space left on the file system of " + absolute_path("TEXT") +
           ": remove files there or make it larger; df -h " + absolute_path("TEXT") +
           " shows it (for the bulletin)\n",
       true},
      {"no inode left for the bulletin", space_of("TEXT", {1 << 30, 0, false}),
       "FAIL  no space for a new file left on the file system of " + absolute_path("TEXT") +
           " (no free inode)",
       true},
      {"no block left for a failed run's line", space_of(".", {0, 1000, false}),
       "FAIL  no space left on the file system of " + absolute_path(".") +
           ": remove files there or make it larger; df -h " + absolute_path(".") +
           " shows it (for a failed run's line in error.dat)\n",
       true},
      {"little space left for the bulletin", space_of("TEXT", {4096, 10, false}),
       "warn  the file system of " + absolute_path("TEXT") +
           " has 4096 bytes and 10 new files left for this user (for the bulletin; a quota is "
           "not seen)",
       false},
      {"a file system that keeps no count of its files",
       space_of("TEXT", {1 << 30, std::nullopt, false}), "ok    bulletin", false},
      {"a quote with a control byte",
       [](MemoryBoard& b) { b.files.files["Quote.dat"] = encode_quote_record("bell\x07"); },
       "warn  quote 1 holds a control byte (\\x07 at byte 5)\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBoard board;
    board.files.files = {{"Quote.ctl", control("C:\\TEXT\\W.ANS")},
                         {"Quote.dat", encode_quote_record("q")}};
    board.files.directories = {"TEXT"};
    // Set before the first check, so that check must be free of warnings for root too while the
    // board is unchanged.
    board.context.as_root = c.as_root;
    // The same board is checked before and after the change. As the first check passes without a
    // warning, the finding in the second must come from the change.
    const CheckResult before = run_check(board.context);
    ASSERT_TRUE(before.would_write);
    EXPECT_EQ(before.report.find("warn"), std::string::npos);
    c.change(board);
    const CheckResult result = run_check(board.context);
    EXPECT_EQ(result.would_write, !c.fails);
    EXPECT_NE(result.report.find(c.line), std::string::npos) << result.report;
    // The same changed board, checked for an ordinary user, must bring no warning. This shows that
    // the finding depends on running as root and not on the change alone.
    if (c.as_root) {
      board.context.as_root = false;
      EXPECT_EQ(run_check(board.context).report.find("warn"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace bbsquote::tool
