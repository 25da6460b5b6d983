/*
 * Drives BoardWriter against an in-memory file system and probe, with a recording rewrite standing
 * where a command's own would be. A rewrite finds the directory its path leads to, takes that
 * directory's lock, opens the file, hands the old bytes to the callback and puts the result in
 * place. The fake file system logs these steps as events, which is how the tests check their
 * order. The other tests make one step fail or wait, then check the message, the notices and what
 * is left in the file.
 */
#include "board_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board_lock.h"
#include "failure.h"
#include "path_parts.h"
#include "testing/memory_file_probe.h"
#include "testing/memory_file_system.h"
#include "testing/test_support.h"

namespace bbsquote::tool {
namespace {

using namespace std::chrono_literals;
using testing::failure_of;

// The fakes one writer works on, and the notices it gives. The probe is built over files, so files
// must stay declared before it.
struct Board {
  testing::MemoryFileSystem files;
  testing::MemoryFileProbe probe{files};
  std::vector<std::string> notices;
  // `board` is the board's directory as the user named it.
  BoardWriter writer(std::chrono::milliseconds patience = kBoardLockPatience,
                     const std::string& board = ".") {
    // The notice callback holds this, so the Board must outlive the writer and must not be moved
    // while one is in use.
    return BoardWriter(
        files, probe,
        {patience, [this](const std::string& notice) { notices.push_back(notice); }, board});
  }
};

// A rewrite that keeps what it is handed, and puts `result` in the file's place.
struct Recorder {
  explicit Recorder(std::optional<std::string> made) : result(std::move(made)) {}
  // The inner optional is empty when the rewrite was called but got no old bytes, so "never
  // called" and "called with nothing" stay apart.
  std::optional<std::optional<std::string>> handed;  // nothing while it was never called
  std::optional<std::string> result;
  // The returned function points back at this Recorder, which must live until the rewrite is over.
  // It returns a copy of result, and an empty one asks for the file to be left alone.
  NewContent new_content() {
    return [this](std::optional<std::string> old) {
      handed = std::move(old);
      return result;
    };
  }
};

TEST(BoardWriter, HandsTheRewriteTheFileAndPutsItsResultInPlaceUnderTheLock) {
  const struct {
    const char* what;
    std::optional<std::string> before;
    // With unread the rewrite is handed nothing even where the file exists: the last case has
    // "old" on disk and expects handed to be empty, though the file is still opened.
    OldBytes old_bytes;
    std::optional<std::string> result;
    std::optional<std::string> handed;
    std::optional<std::string> after;
    std::vector<std::string> events;
  } cases[] = {
      {"a file",
       "old",
       OldBytes::read,
       "new",
       "old",
       "new",
       {"lock .", "open Quote.dat", "replace Quote.dat"}},
      {"no file",
       std::nullopt,
       OldBytes::read,
       "new",
       std::nullopt,
       "new",
       {"lock .", "replace Quote.dat"}},
      {"a rewrite that leaves the file",
       "old",
       OldBytes::read,
       std::nullopt,
       "old",
       "old",
       {"lock .", "open Quote.dat"}},
      {"a rewrite that leaves no file",
       std::nullopt,
       OldBytes::read,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"lock ."}},
      {"a file made anew",
       "old",
       OldBytes::unread,
       "new",
       std::nullopt,
       "new",
       {"lock .", "open Quote.dat", "replace Quote.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    if (c.before) board.files.files["Quote.dat"] = *c.before;
    Recorder recorder(c.result);
    board.writer().rewrite("Quote.dat", 100, recorder.new_content(), nullptr, c.old_bytes);
    // Stops the test here on failure, since the next line looks inside the outer optional.
    ASSERT_TRUE(recorder.handed.has_value()) << "the rewrite was never called";
    EXPECT_EQ(*recorder.handed, c.handed);
    // Presence is checked before the content, because operator[] on the map would create a missing
    // entry and hide the loss.
    EXPECT_EQ(board.files.files.contains("Quote.dat"), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(board.files.files["Quote.dat"], *c.after);
    }
    EXPECT_EQ(board.files.events, c.events);
    EXPECT_EQ(board.files.open_now, 0) << "a file was left open";
  }
}

TEST(BoardWriter, TheNewFileKeepsModeAndOwnerAndIsOnDiskAndLeftoversGo) {
  Board board;
  board.files.files["Quote.dat"] = "old";
  Recorder recorder("new");
  board.writer().rewrite("Quote.dat", 100, recorder.new_content());
  // Must stop the test when nothing was replaced: front() on an empty vector is undefined.
  ASSERT_EQ(board.files.replace_options.size(), 1u);
  const ReplaceOptions& options = board.files.replace_options.front();
  EXPECT_TRUE(options.keep_mode_and_owner);
  EXPECT_TRUE(options.flush_directory);
  EXPECT_TRUE(options.sweep_always);
}

// The limit is inclusive: with a limit of 10, ten bytes pass and eleven are refused. It binds only
// when the old bytes are to be read, so the same eleven bytes may be replaced under unread.
TEST(BoardWriter, AFileOverTheLimitIsRefusedUnread) {
  const struct {
    const char* what;
    std::size_t size;
    OldBytes old_bytes;
    std::string failure;
  } cases[] = {
      {"at the limit", 10, OldBytes::read, "(no failure)"},
      {"one byte over", 11, OldBytes::read,
       "Quote.dat: 11 bytes is more than such a file holds (10)"},
      {"over, made anew", 11, OldBytes::unread, "(no failure)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.files.files["Quote.dat"] = std::string(c.size, 'q');
    Recorder recorder("new");
    EXPECT_EQ(failure_of([&] {
                board.writer().rewrite("Quote.dat", 10, recorder.new_content(), nullptr, c.old_bytes);
              }),
              c.failure);
    const bool refused = c.failure != "(no failure)";
    // A refusal has to come before the callback runs, so the rewrite never sees part of a file.
    EXPECT_EQ(recorder.handed.has_value(), !refused);
    EXPECT_EQ(board.files.files["Quote.dat"], refused ? std::string(c.size, 'q') : "new");
  }
}

TEST(BoardWriter, ALockHeldElsewhereIsAFailureNamingTheBoardAsTheUserNamedIt) {
  const struct {
    const char* board;  // -C
    const char* path;
    // A path in the board directory itself is shown by the name given for the board, a relative
    // subdirectory is joined to that name ("bbs" and "sub" give "bbs/sub"), and an absolute path
    // is shown as it is.
    const char* shown;
  } cases[] = {
      {".", "Quote.dat", "."},
      {"/srv/bbs", "Quote.dat", "/srv/bbs"},
      {"bbs", "sub/Quote.dat", "bbs/sub"},
      {"bbs", "/elsewhere/Quote.dat", "/elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Board board;
    board.files.files[c.path] = "old";
    board.files.locked_elsewhere.insert(board_lock_path(directory_of(c.path)));
    Recorder recorder("new");
    // No patience at all, so the held lock fails the call without a wait.
    EXPECT_EQ(
        failure_of([&] { board.writer(0ms, c.board).rewrite(c.path, 100, recorder.new_content()); }),
        std::string(c.shown) + " is locked by another process; nothing was written");
    EXPECT_FALSE(recorder.handed.has_value()) << "read without the lock";
    EXPECT_EQ(board.files.files[c.path], "old");
  }
}

TEST(BoardWriter, ALockFreedWithinThePatienceIsTaken) {
  Board board;
  board.files.files["Quote.dat"] = "old";
  board.files.locked_elsewhere.insert(std::string(kBoardLockName));
  int tries = 0;
  // Runs at each try for the lock. Freeing it within the third call lets that same try succeed,
  // which is why the count ends at 3.
  board.files.on_board_lock = [&](const std::string&) {
    if (++tries == 3) board.files.locked_elsewhere.clear();
  };
  Recorder recorder("new");
  board.writer().rewrite("Quote.dat", 100, recorder.new_content());
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(board.files.files["Quote.dat"], "new");
}

// The wait itself, a second and a half, is what is tested: no timing is asserted.
TEST(BoardWriter, AWaitPastASecondIsToldOnce) {
  Board board;
  board.files.files["Quote.dat"] = "old";
  board.files.locked_elsewhere.insert("bbs/" + std::string(kBoardLockName));
  Recorder recorder("new");
  EXPECT_EQ(
      failure_of([&] { board.writer(1500ms).rewrite("bbs/Quote.dat", 100, recorder.new_content()); }),
      "bbs is locked by another process; nothing was written");
  // Comparing the whole vector also proves the notice is not repeated while the tries go on. The
  // 1500 ms are shown as 1.5 seconds.
  EXPECT_EQ(board.notices,
            std::vector<std::string>{"bbs is locked by another process; waiting up to 1.5 "
                                     "seconds (--wait SECONDS waits longer)"});
}

TEST(BoardWriter, LocksThatMayHoldOnThisMachineAloneAreToldOnceWithTheirNameEscaped) {
  Board board;
  // The name carries a raw escape byte, which must reach the notice as the visible text \x1B and
  // not as a terminal sequence.
  board.probe.local_locks = "nfs\x1b[2J";
  // One writer serves all three lockings below, since the point is that it does not repeat a
  // warning it has given.
  BoardWriter writer = board.writer(kBoardLockPatience, "/srv/bbs");
  for (const char* result : {"one", "two"}) {
    Recorder recorder(result);
    writer.rewrite("Quote.dat", 100, recorder.new_content());
  }
  // Locks the same directory without a rewrite; this way in must not warn again either.
  writer.lock_board(".");
  EXPECT_EQ(board.notices,
            std::vector<std::string>{
                "warning: /srv/bbs is on nfs\\x1B[2J: its locks may hold on this machine alone, "
                "so a command run on another machine at the same time is not kept out; run "
                "bbsquote-tool on one machine"});
  EXPECT_EQ(board.files.files["Quote.dat"], "two");
}

TEST(BoardWriter, AFailureAfterTheRenameSaysTheChangeIsMade) {
  const struct {
    const char* what;
    // Called for the first half of the message once the change is made; with nullptr the writer
    // names the file itself.
    ChangeInWords change_in_words;
    std::string failure;
  } cases[] = {
      {"in the rewrite's words", [] { return std::string("the quote is in Quote.dat"); },
       "the quote is in Quote.dat, but the directory could not be flushed to disk: Input/output "
       "error"},
      {"in words of its own", nullptr,
       "the change to Quote.dat is made, but the directory could not be flushed to disk: "
       "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.files.files["Quote.dat"] = "old";
    // The fake still replaces the file and then reports this error, so the new content stays
    // although the call fails.
    board.files.unflushed["Quote.dat"] = "Input/output error";
    Recorder recorder("new");
    // Caught by hand because change_made() is checked as well as the text.
    try {
      board.writer().rewrite("Quote.dat", 100, recorder.new_content(), c.change_in_words);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), c.failure);
      EXPECT_TRUE(failure.change_made());
    }
    EXPECT_EQ(board.files.files["Quote.dat"], "new");
  }
}

TEST(BoardWriter, AFailureBeforeTheRenameIsPassedOnAsItIs) {
  Board board;
  board.files.files["Quote.dat"] = "old";
  board.files.refuse_write.insert("Quote.dat");
  Recorder recorder("new");
  bool asked = false;
  try {
    // Must not be called here: its words claim a change that did not happen.
    board.writer().rewrite("Quote.dat", 100, recorder.new_content(), [&] {
      asked = true;
      return std::string("the quote is in Quote.dat");
    });
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "Quote.dat: No space left on device");
    EXPECT_FALSE(failure.change_made());
  }
  EXPECT_FALSE(asked) << "the change was told as made";
  EXPECT_EQ(board.files.files["Quote.dat"], "old");
}

TEST(BoardWriter, ALinkMovedWhileTheLockIsAwaitedIsWrittenWhereItLeadsThen) {
  Board board;
  board.files.directories = {"a", "b"};
  board.files.files["a/Quote.dat"] = "old a";
  board.files.files["b/Quote.dat"] = "old b";
  board.probe.targets["Quote.dat"] = "a/Quote.dat";
  // Moves the link just as the lock on "a" is being taken. The writer must look again at where the
  // path leads once it holds a lock, see "b" and lock that too; otherwise it would write to the
  // old target.
  board.files.on_board_lock = [&](const std::string& directory) {
    if (directory == "a") board.probe.targets["Quote.dat"] = "b/Quote.dat";
  };
  Recorder recorder("new");
  board.writer().rewrite("Quote.dat", 100, recorder.new_content());
  EXPECT_EQ(recorder.handed, std::optional<std::string>("old b"));
  EXPECT_EQ(board.files.files["a/Quote.dat"], "old a");
  EXPECT_EQ(board.files.files["b/Quote.dat"], "new");
  // Nothing in "a" is opened: its lock was taken, but the read and the replacement both wait for
  // the lock on "b".
  EXPECT_EQ(board.files.events, (std::vector<std::string>{"lock a", "lock b", "open b/Quote.dat",
                                                          "replace b/Quote.dat"}));
}

}  // namespace
}  // namespace bbsquote::tool
