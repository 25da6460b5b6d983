// check --user on the real binary, as root: a board root made fails for another user as the
// generator run as that user fails on it, and passes once it is that user's.
#include "as_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "failure.h"
#include "testing/board.h"
#include "testing/process.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::Launch;
using testing::Outcome;
using testing::TempDir;
namespace fs = std::filesystem;

// The remedy for a file or directory the user may not write does what it says: following it
// gives the user the write.
TEST(AsUser, TheRemedyForAFileThatCannotBeWrittenGrantsTheWrite) {
  TempDir dir;
  const std::string own = (dir / "own").string();
  testing::write_file(own, "");
  ::chmod(own.c_str(), 0444);
  // The test's own user owns the file, so giving the owner the write bit is enough.
  EXPECT_EQ(tool::grant_write_command(own), "chmod u+w " + own);
  EXPECT_EQ(tool::grant_write_command(dir.path().string()), "chmod u+w " + dir.path().string());
  // A missing file has no owner or mode to go by, and the command starts with chown.
  const std::string missing = (dir / "missing").string();
  EXPECT_TRUE(tool::grant_write_command(missing).starts_with("chown "));
  const auto nobody = testing::nobody_user();
  // The checks above work for any user. The rest needs a file that belongs to somebody else, and
  // giving a file away takes root.
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "another user's file needs root to make";
  const std::string theirs = (dir / "theirs").string();
  testing::write_file(theirs, "");
  ASSERT_EQ(::chown(theirs.c_str(), nobody->first, nobody->second), 0);
  ::chmod(theirs.c_str(), 0644);
  // With mode 0644 a new owner can write at once. With 0444 below the owner's bit is missing too,
  // so chmod follows, joined by && to run only if chown succeeded.
  EXPECT_EQ(tool::grant_write_command(theirs), "chown root: " + theirs);
  ::chmod(theirs.c_str(), 0444);
  EXPECT_EQ(tool::grant_write_command(theirs), "chown root: " + theirs + " && chmod u+w " + theirs);
}

// Puts three questions to answer_as_user under a limit of one second: one that answers, one that
// stops its own process and one that never returns. The last two must come back as a Failure
// instead of hanging the test.
TEST(AsUser, AChildThatStopsOrNeverAnswersIsEndedAndSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another user's ids needs root";
  if (!testing::nobody_user()) GTEST_SKIP() << "no user \"nobody\" to ask as";
  TempDir dir;  // a directory the user may enter
  ::chmod(dir.path().c_str(), 0755);
  // The working directory belongs to the whole process, so it is remembered here and restored
  // after the loop; the temporary directory could not be removed cleanly as a place later tests
  // still stand in.
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  using tool::Answer;
  struct Case {
    const char* what;
    std::function<Answer()> question;
    std::string failure;  // empty: the answer comes back
  };
  // The answer arrives whole only if the parent reads while the child is still writing. Waiting
  // for the child to exit first would block both until the time limit.
  const std::string long_answer(200'000, 'x');  // more than a pipe holds at once
  const Case cases[] = {
      {"an answer",
       [&] {
         return Answer{long_answer, true};
       },
       ""},
      {"a stop",
       [] {
         ::raise(SIGSTOP);
         // SIGSTOP cannot be caught or ignored and halts the child without ending it, so this line
         // is reached only if something continues the process.
         return Answer{"after the stop", true};
       },
       "the check as the user nobody was stopped (signal 19), so it was ended without an answer"},
      {"no end",
       []() -> Answer {
         // pause returns after a handled signal; the loop is what makes the question endless.
         for (;;) ::pause();
       },
       "the check as the user nobody gave no answer in 1 second, so it was ended"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string failure;
    Answer answer;
    // A Failure is turned into text so that one comparison serves both outcomes, with an empty
    // text meaning that an answer came back.
    try {
      answer = tool::answer_as_user("nobody", c.question, std::chrono::seconds(1));
    } catch (const Failure& f) {
      failure = f.what();
    }
    EXPECT_EQ(failure, c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(answer.text, long_answer);
      EXPECT_TRUE(answer.yes);
    }
  }
  fs::current_path(was);
}

TEST(AsUser, RefusedWithoutRoot) {
  TempDir dir, parent;  // the board, and where nobody can run the tool
  ::chmod(dir.path().c_str(), 0755);
  // An ordinary user starts the tool directly. Root starts a copy of it as nobody, so either way
  // the process asking for --user lacks root.
  Launch check = testing::launch_in(dir.path(), {BBSQUOTE_TOOL, "check", "--user", "nobody"});
  if (::geteuid() == 0) {
    const auto nobody = testing::nobody_user();
    if (!nobody) GTEST_SKIP() << "running as root with no user \"nobody\" to be instead";
    const fs::path tool = parent / "bbsquote-tool";
    fs::copy_file(BBSQUOTE_TOOL, tool);
    ::chmod(parent.path().c_str(), 0755);
    check.argv[0] = tool.string();
    check.user = nobody;
  }
  const Outcome o = testing::run_process(check);
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_NE(o.err.find("--user nobody needs root"), std::string::npos) << o.err;
  // The refusal has to come before any finding is printed.
  EXPECT_EQ(o.out, "");
}

// Each case makes a board as root, sees check pass for root and fail for nobody, and runs the
// generator as nobody to confirm the failure. The board is then handed to nobody, and both
// programs must succeed on it.
TEST(AsUser, FailsWhereTheGeneratorAsThatUserFailsAndPassesOnceTheBoardIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "check --user needs root";
  const auto nobody = testing::nobody_user();
  if (!nobody) GTEST_SKIP() << "no user \"nobody\" to check as";
  struct Case {
    const char* what;
    mode_t directory_mode, file_mode;
    std::string cause;  // in check's output or on its standard error; BOARD: the board's path
  };
  // The cases fail at successive points: 0700 on the directory stops nobody from entering, 0700 on
  // the files lets it in but not read Quote.ctl, and the last set can be read but takes no new
  // file.
  const Case cases[] = {
      {"a board directory closed to others", 0700, 0644,
       "Permission denied (the user nobody cannot enter the board's directory)"},
      {"board files closed to others", 0755, 0700,
       "FAIL  Quote.ctl: Permission denied: chown nobody: BOARD/Quote.ctl\n"},
      {"a board as root makes it", 0755, 0644,
       "FAIL  directory . does not let a new file in: chown nobody: BOARD\nbbsquote would show "
       "\"ERROR "
       "Can Not Find "
       "Quote.dat\", then stop with a one-line diagnostic (error.dat: Permission denied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir parent;  // the generator is copied here, where nobody can run it
    ::chmod(parent.path().c_str(), 0755);
    const fs::path generator = parent / "bbsquote";
    fs::copy_file(BBSQUOTE_BINARY, generator);
    const fs::path dir = parent / "board";
    fs::create_directory(dir);
    testing::write_board(dir, testing::control_record("a", "b", "c", 'B', "W.ANS"),
                         testing::quote_records({"q"}));
    // chmod sets the exact mode, whatever umask the files were created under.
    for (const char* name : {"Quote.ctl", "Quote.dat"}) {
      ASSERT_EQ(::chmod((dir / name).c_str(), c.file_mode), 0);
    }
    ASSERT_EQ(::chmod(dir.c_str(), c.directory_mode), 0);

    const auto check_as_nobody = [&] {
      return testing::run_process(
          testing::launch_in(dir, {BBSQUOTE_TOOL, "check", "--user", "nobody"}));
    };
    // check is started as root and told the user's name, while the generator is itself started as
    // nobody.
    const auto run_as_nobody = [&] {
      Launch run = testing::launch_in(dir, {generator.string()});
      run.user = nobody;
      run.terminal = true;
      run.stdout_to_terminal = false;
      run.keyboard = testing::key_when_logged(dir / "error.dat");
      return testing::run_process(run);
    };
    // As root the board looks fine; as nobody it is not.
    EXPECT_EQ(testing::run_process(testing::launch_in(dir, {BBSQUOTE_TOOL, "check"})).exit_status,
              0);
    const Outcome checked = check_as_nobody();
    EXPECT_EQ(checked.exit_status, 1) << checked.out << checked.err;
    std::string cause = c.cause;
    // The path is known only now that the directory exists. The tool prints it resolved, hence
    // canonical, and 5 is the length of "BOARD". A cause without the word stays as it is.
    if (const auto at = cause.find("BOARD"); at != std::string::npos) {
      cause.replace(at, 5, fs::canonical(dir).string());
    }
    EXPECT_NE((checked.out + checked.err).find(cause), std::string::npos)
        << checked.out << checked.err;
    const Outcome ran = run_as_nobody();
    EXPECT_FALSE(fs::exists(dir / "W.ANS"));
    if (c.directory_mode == 0700) {
      EXPECT_NE(ran.exit_status, 0);  // it never started in the board
    } else {
      // The run's own last word, said by check too.
      ASSERT_TRUE(ran.err.starts_with("bbsquote: ")) << ran.err;
      // Takes the first line without its prefix: "bbsquote: " is 10 bytes, so a newline at offset
      // 50 leaves 40 bytes of diagnostic.
      const std::string diagnostic = ran.err.substr(10, ran.err.find('\n') - 10);
      EXPECT_NE(diagnostic.find("Permission denied"), std::string::npos) << diagnostic;
      EXPECT_NE(checked.out.find(diagnostic), std::string::npos) << checked.out << diagnostic;
    }

    // Only the ownership changes. As owner, nobody is now served by the same 0700 modes that shut
    // it out, so no chmod is needed.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), nobody->first, nobody->second), 0);
    }
    // The iterator yields what lies in the directory and not the directory itself, which nobody
    // must own to create files there.
    ASSERT_EQ(::chown(dir.c_str(), nobody->first, nobody->second), 0);
    const Outcome passed = check_as_nobody();
    EXPECT_EQ(passed.exit_status, 0) << passed.out << passed.err;
    EXPECT_TRUE(passed.out.starts_with("note  checked as the user nobody\n")) << passed.out;
    EXPECT_EQ(run_as_nobody().exit_status, 0);
    EXPECT_TRUE(testing::read_file(dir / "W.ANS").starts_with("@CLS@"));
    ::chmod(dir.c_str(), 0755);
  }
}

}  // namespace
}  // namespace bbsquote
