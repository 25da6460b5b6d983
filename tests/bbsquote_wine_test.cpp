// The Windows build of the generator, run under Wine: with standard output redirected, the same
// screens, log lines and bulletin bytes as on Linux; on a terminal, the console and its keyboard;
// beside other programs that hold the board's files open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "bulletin.h"
#include "code_sets.h"
#include "control_file.h"
#include "quote_pool.h"
#include "testing/board.h"
#include "testing/expected_bulletin.h"
#include "testing/process.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using namespace std::chrono_literals;
using testing::expected_bulletin;
using testing::Launch;
using testing::launch_in;
using testing::Outcome;
using testing::quote_records;
using testing::read_file;
using testing::same_bytes;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

const int kWineEnvironment = [] {
  ::setenv("WINEPREFIX", BBSQUOTE_WINEPREFIX, 1);
  ::setenv("WINEDEBUG", "-all", 1);
  // Wine turns the command line into UTF-16 by the locale's character set; without a UTF-8 one
  // "Zoë" would reach the tool as "ZoC".
  ::setenv("LC_ALL", "C.UTF-8", 1);
  return 0;
}();

const std::string kScreenDat =
    "ERROR Can Not Find Quote.dat\r\nPlease Make sure all files are Present!\r\n \r\n";

std::string control_bytes(char type, std::string_view output) {
  return testing::control_record("Rosa", "Quill", "Dusty Modem", type, output);
}

Outcome run_exe(const TempDir& dir, const char* program = BBSQUOTE_WINDOWS_EXE) {
  Launch l = launch_in(dir.path(), {BBSQUOTE_WINE, program});
  if (std::string_view(program) == BBSQUOTE_BINARY) l.argv = {program};
  l.time_limit = std::chrono::seconds(60);
  return testing::run_process(l);
}

Outcome run_tool(const std::filesystem::path& dir, std::vector<std::string> args) {
  Launch l = launch_in(dir, {BBSQUOTE_WINE, BBSQUOTE_WINDOWS_TOOL});
  l.argv.insert(l.argv.end(), args.begin(), args.end());
  l.time_limit = std::chrono::seconds(60);
  return testing::run_process(l);
}

// The bulletin of one of `records`, as a run on `dir`'s board would write it.
bool whole_bulletin(const TempDir& dir, const std::string& name, const std::string& records) {
  const std::string written = read_file(dir / name);
  return same_bytes(expected_bulletin(written, read_file(dir / "Quote.ctl"), records), written);
}

// Another program holding `file` in `dir` open (file-holder.exe), from its start to the end of
// the scope.
class Holder {
 public:
  Holder(const TempDir& dir, const std::string& how, const std::string& file) : dir_(dir) {
    pid_ = testing::start_process(
        launch_in(dir.path(), {BBSQUOTE_WINE, BBSQUOTE_WINDOWS_HOLDER, how, file, "release.flag"}));
    const auto held = dir / (file + ".held");
    for (int i = 0; i < 3000 && !std::filesystem::exists(held); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(std::filesystem::exists(held)) << how << " never held " << file;
    std::filesystem::remove(held);
  }
  ~Holder() {
    write_file(dir_ / "release.flag", "");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::filesystem::remove(dir_ / "release.flag");
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  const TempDir& dir_;
  pid_t pid_;
};

TEST(Windows, BulletinsAreTheLinuxBuildsBytes) {
  struct Case {
    const char* what;
    char type;
    std::string output, lands;
    std::string pool;
  };
  const Case cases[] = {
      {"type B", 'B', "out.ans", "out.ans", encode_quote_record("only quote")},
      {"type a, DOS path", 'a', "TEXT\\WELCOME.ANS", "text/WELCOME.ANS",
       quote_records({"one", "two", "three"})},
      {"type E, 100-byte pool", 'E', "x.ans", "x.ans", std::string(100, 'Z')},
      {"no type", ' ', "x.ans", "x.ans", encode_quote_record("Caf\x82 \xDB")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir windows, linux_board;
    for (const TempDir* d : {&windows, &linux_board}) {
      std::filesystem::create_directory(*d / "text");
      testing::write_board(d->path(), control_bytes(c.type, c.output), c.pool);
    }
    const Outcome o = run_exe(windows);
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, " \r\n");
    const std::string written = read_file(windows / c.lands);
    EXPECT_TRUE(
        same_bytes(expected_bulletin(written, read_file(windows / "Quote.ctl"), c.pool), written));
    if (c.pool.size() <= 64) {  // one quote: nothing left to chance, so the builds must agree
      ASSERT_EQ(run_exe(linux_board, BBSQUOTE_BINARY).exit_status, 0);
      EXPECT_TRUE(same_bytes(read_file(linux_board / c.lands), written));
    }
  }
}

// The Windows tool under Wine in `dir`.
Outcome run_tool(const TempDir& dir, const std::vector<std::string>& args) {
  Launch l = launch_in(dir.path(), {BBSQUOTE_WINE, BBSQUOTE_WINDOWS_TOOL});
  l.argv.insert(l.argv.end(), args.begin(), args.end());
  l.time_limit = std::chrono::seconds(60);
  return testing::run_process(l);
}

TEST(Windows, ToolRoundTrip) {
  TempDir dir;
  auto tool = [&](const std::vector<std::string>& args) { return run_tool(dir, args); };
  ASSERT_EQ(tool({"init", "--first", "Zoë", "--last", "Q", "--location", "Café", "--type", "B",
                  "--output", "out.ans"})
                .exit_status,
            0);
  EXPECT_EQ(decode_control_record(read_file(dir / "Quote.ctl")).first_name.substr(0, 3), "Zo\x89");
  ASSERT_EQ(tool({"add", "one é", "two █"}).exit_status, 0);
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"one \x82", "two \xDB"}));
  EXPECT_EQ(tool({"list"}).out, "1  one é\n2  two █\n");
  const Outcome refused = tool({"add", "snow ☃"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(tool({"check"}).exit_status, 0);
  const Outcome preview = tool({"preview", "--quote", "2"});
  EXPECT_NE(preview.out.find("\x1B[0;32m two █\r\n"), std::string::npos);
}

// run, as Task Scheduler starts it: its status is the task's "Last Run Result".
TEST(Windows, RunSaysWhatItDidAndFailsWithStatusOne) {
  TempDir dir;
  auto tool = [&](const std::vector<std::string>& args) { return run_tool(dir, args); };
  ASSERT_EQ(tool({"init", "--first", "A", "--last", "B", "--location", "C", "--type", "B",
                  "--output", "out.ans"})
                .exit_status,
            0);
  ASSERT_EQ(tool({"add", "one", "two"}).exit_status, 0);
  const Outcome wrote = tool({"run"});
  EXPECT_EQ(wrote.exit_status, 0);
  EXPECT_TRUE(std::regex_match(wrote.out, std::regex("wrote .*out\\.ans: quote [12] of 2\n")))
      << wrote.out;
  EXPECT_EQ(read_file(dir / "out.ans").substr(0, 5), "@CLS@");
  std::filesystem::remove(dir / "Quote.dat");
  const Outcome failed = tool({"run"});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err,
            "bbsquote-tool: Quote.dat is missing: bbsquote-tool import or add fills it\r\n");
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
}

TEST(Windows, EditAndImportOfADirectory) {
  TempDir dir;
  auto tool = [&](const std::vector<std::string>& args) { return run_tool(dir, args); };
  std::filesystem::create_directory(dir / "fortunes");
  write_file(dir / "fortunes" / "art", "one\n%\ntwo\n%\n");
  std::filesystem::create_symlink("art", dir / "fortunes" / "art.u8");
  write_file(dir / "fortunes" / "art.dat",
             std::string("\0\0\0\x02\0\0\0\x02\0\0\0\x03\0\0\0\x03\0\0\0\0%\0\0\0", 24));
  const Outcome imported = tool({"import", "fortunes"});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  // Standard error is a text stream there: CR LF.
  EXPECT_EQ(imported.err,
            "bbsquote-tool: skipped fortunes/art.u8: the same file as fortunes/art\r\n"
            "bbsquote-tool: skipped fortunes/art.dat: a fortune index\r\n"
            "bbsquote-tool: warning: there is no Quote.ctl here, so this is not a board yet "
            "(bbsquote-tool init makes one)\r\n");

  // The editor is a batch file that notes where the file is and adds a quote to it.
  write_file(dir / "edit.bat", "@echo %1>given.txt\r\n@echo three>>%1\r\n");
  const char* old = std::getenv("EDITOR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("EDITOR", "cmd /c edit.bat", 1);
  const Outcome edited = tool({"edit"});
  if (old != nullptr) {
    ::setenv("EDITOR", saved.c_str(), 1);
  } else {
    ::unsetenv("EDITOR");
  }
  ASSERT_EQ(edited.exit_status, 0) << edited.err;
  EXPECT_EQ(edited.out, "replaced the pool of 2 quotes with 3 quotes\n");
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"one", "two", "three"}));
  EXPECT_TRUE(std::regex_search(read_file(dir / "given.txt"),
                                std::regex(R"(\\bbsquote-edit-[0-9a-f]+-0\.txt)")))
      << read_file(dir / "given.txt");
}

// Windows decomposes with its own NormalizeString: the spellings must be the Linux build's.
TEST(Windows, TranslitSpellsAsOnLinux) {
  TempDir dir;
  write_file(dir / "t.txt",
             "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x94 \xC3\x81ngel\xE2\x80\xA6\n"  // “Hi” — Ángel…
             "na\xC3\xAFve \xEF\xAC\x81ne\n"                                       // naïve ﬁne
             "\xC5\x81\n");  // Ł: no spelling
  Launch l = launch_in(dir.path(), {BBSQUOTE_WINE, BBSQUOTE_WINDOWS_TOOL, "import", "--skip-bad",
                                    "--translit", "t.txt"});
  l.time_limit = std::chrono::seconds(60);
  const Outcome o = testing::run_process(l);
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(o.out,
            "added 2 quotes; left out 1 (1 with a character a quote cannot hold); 2 quotes "
            "transliterated\n");
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"\"Hi\" - Angel...", "na\x8Bve fine"}));
}

TEST(Windows, StaleTemporariesGoAndAFreshOneStays) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", encode_quote_record("q"));
  const auto past = std::filesystem::file_time_type::clock::now() - 120s;
  for (const char* name : {"W.ANS", ".bbsquote-4242-1.tmp", ".bbsquote-77-3.tmp", ".bbsquote-x.tmp",
                           ".bbsquote-Killed"}) {
    write_file(dir / name, "old");
    std::filesystem::last_write_time(dir / name, past);
  }
  write_file(dir / ".bbsquote-99-1.tmp", "a run writing now");
  write_file(dir / ".bbsquote-Fresh0", "another run writing now");
  // A run sweeps about one time in 64, a rewrite of the tool every time, through the same sweep.
  EXPECT_EQ(run_exe(dir).out, " \r\n");
  Launch add = launch_in(dir.path(), {BBSQUOTE_WINE, BBSQUOTE_WINDOWS_TOOL, "add", "q2"});
  add.time_limit = std::chrono::seconds(60);
  EXPECT_EQ(testing::run_process(add).exit_status, 0);
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{".bbsquote-99-1.tmp", ".bbsquote-Fresh0", ".bbsquote-x.tmp",
                                      "Quote.ctl", "Quote.dat", "W.ANS", "bbsquote-tool.lock"}));
}

// The Windows build locks the same range of the same lock file as the Linux build. Wine turns a
// LockFileEx lock into a record lock of the Linux file, so a Linux holder and a Linux command see
// it: that is Wine's; on a share, an SMB server does the same for its Windows and Linux clients.
TEST(Windows, TheBoardsLockKeepsLinuxAndWindowsCommandsApart) {
  TempDir dir;
  ASSERT_EQ(run_tool(dir.path(), {"init", "--first", "Rosa", "--last", "Q", "--location", "Modem",
                                  "--type", "B", "--output", "out.ans"})
                .exit_status,
            0);
  {
    testing::RangeLock holder(dir / "bbsquote-tool.lock");
    ASSERT_TRUE(holder.held());
    const Outcome o = run_tool(dir.path(), {"add", "--wait", "1.5", "held out"});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_NE(o.err.find(". is locked by another process; waiting up to 1.5 seconds"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(". is locked by another process; nothing was written"), std::string::npos)
        << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  }
  // Both builds adding at once, through the lock, lose nothing.
  std::atomic<int> failed{0};
  std::thread windows([&] {
    for (int i = 0; i < 12; ++i) {
      if (run_tool(dir.path(), {"add", "windows " + std::to_string(i)}).exit_status != 0) ++failed;
    }
  });
  for (int i = 0; i < 150; ++i) {
    Launch l = launch_in(dir.path(), {BBSQUOTE_TOOL, "add", "linux " + std::to_string(i)});
    if (testing::run_process(l).exit_status != 0) ++failed;
  }
  windows.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(read_file(dir / "Quote.dat").size(), 162u * 64);
}

// Where no lock can ever be made, found from what is at the lock file's name, the tool says so
// at once rather than wait. Wine reports a file without write permission as read-only, as
// Windows does a file with the read-only attribute (Wine run as root would still open it for
// writing; Windows refuses it, so the attribute decides).
TEST(Windows, ALockFileThatCannotBeLockedIsAnErrorAtOnce) {
  TempDir dir;
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"Is a directory", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"Is read-only",
       [](const auto& p) {
         write_file(p, "");
         ::chmod(p.c_str(), 0444);
       }},
  };
  for (const auto& [cause, make] : cases) {
    SCOPED_TRACE(cause);
    std::filesystem::remove_all(dir / "bbsquote-tool.lock");
    make(dir / "bbsquote-tool.lock");
    const Outcome o = run_tool(dir.path(), {"add", "a quote"});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_NE(o.err.find(std::string("bbsquote-tool.lock: ") + cause +
                         ", so the board's lock cannot be taken"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("waiting"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  }
}

// An empty pool is left while the lock is held (here by a Linux process, which Wine's record
// locks let the Windows build see), and removed once it is free.
TEST(Windows, AnEmptyPoolIsLeftWhileTheBoardsLockIsHeld) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", "");
  auto holder = std::make_unique<testing::RangeLock>(dir / "bbsquote-tool.lock");
  ASSERT_TRUE(holder->held());
  EXPECT_EQ(run_exe(dir).out, kScreenDat);
  EXPECT_TRUE(std::filesystem::exists(dir / "Quote.dat"));
  holder.reset();
  EXPECT_EQ(run_exe(dir).out, kScreenDat);
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
}

// A reader of the log that holds its lock (a Linux process, which Wine's record locks let the
// Windows build see) holds the run back about a second; the line goes over the mark all the same.
TEST(Windows, ALockHeldOnTheLogStillPutsTheLineAtTheMark) {
  TempDir dir;
  write_file(dir / "error.dat", std::string("old\r\n\x1A", 6));
  testing::RangeLock reader(dir / "error.dat", true);
  ASSERT_TRUE(reader.held());
  const Outcome o = run_exe(dir);
  reader.release();
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out,
            "ERROR Can Not Find Quote.ctl\r\nPlease Make sure all files are Present!\r\n \r\n");
  EXPECT_EQ(read_file(dir / "error.dat"), "old\r\nERROR Can Not Find Quote.ctl\r\n");
}

TEST(Windows, ALogWithAnotherNameIsNotWritten) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_bytes('B', "NOPE\\W.ANS"));
  write_file(dir / "Quote.dat", encode_quote_record("q"));
  const std::string victim("keep\r\n\x1A", 7);
  write_file(dir / "other", victim);
  std::filesystem::create_hard_link(dir / "other", dir / "error.dat");
  const Outcome o = run_exe(dir);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_NE(o.err.find("error.dat: Has other names (hard links)"), std::string::npos) << o.err;
  EXPECT_EQ(read_file(dir / "other"), victim);
}

// A BBS's display routine, a backup or a scanner may hold the bulletin while a run replaces it.
// Wine, like Windows, refuses a rename over a file that is held without delete sharing; Wine
// refuses it over a file held with delete sharing too, where Windows 10 takes the rename by
// handle at once. Either way a holder that shares writing gets the bulletin written in place, and
// one that does not keeps the old bulletin, with the run's failure screen and log line, as on
// Windows.
TEST(Windows, ABulletinHeldByAReader) {
  struct Case {
    const char* how;
    bool written;
  };
  const Case cases[] = {
      {"fopen", true}, {"read-write", true}, {"read-write-delete", true},
      {"read", false}, {"nothing", false},
  };
  const std::string records = quote_records({"one", "two", "three"});
  // Longer than any bulletin: a write in place must end the file where the new bulletin ends.
  const std::string old(5000, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir dir;
    write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
    write_file(dir / "Quote.dat", records);
    write_file(dir / "W.ANS", old);
    Outcome o;
    {
      const Holder holder(dir, c.how, "W.ANS");
      o = run_exe(dir);
    }
    EXPECT_EQ(o.exit_status, 0);
    if (c.written) {
      EXPECT_EQ(o.out, " \r\n");
      EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));
      EXPECT_TRUE(whole_bulletin(dir, "W.ANS", records));
    } else {
      EXPECT_EQ(o.out, kScreenDat);
      EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
      EXPECT_EQ(read_file(dir / "W.ANS"), old);
    }
    std::vector<std::string> names{"Quote.ctl", "Quote.dat", "W.ANS"};
    if (!c.written) names.push_back("error.dat");
    EXPECT_EQ(testing::names_in(dir.path()), names);
  }
}

// The tool's rewrite of Quote.dat waits for a holder that lets go, as a scanner does, and is
// never written in place: a holder that stays refuses it.
TEST(Windows, ARewriteOfTheQuotesWaitsForAHolder) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", quote_records({"one"}));
  {
    const Holder holder(dir, "fopen", "Quote.dat");
    const Outcome refused = run_tool(dir.path(), {"add", "two"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("Quote.dat: "), std::string::npos) << refused.err;
    EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"one"}));
  }
  // Let go a moment after the rewrite began: the retry takes the rename.
  Launch l =
      launch_in(dir.path(), {"/bin/sh", "-c",
                             std::string("\"$0\" \"$1\" fopen Quote.dat release.flag & "
                                         "while [ ! -e Quote.dat.held ]; do sleep 0.05; done; "
                                         "(sleep 0.3; : > release.flag) & "
                                         "\"$0\" \"$2\" add two; status=$?; wait; exit $status"),
                             BBSQUOTE_WINE, BBSQUOTE_WINDOWS_HOLDER, BBSQUOTE_WINDOWS_TOOL});
  l.time_limit = std::chrono::seconds(60);
  const Outcome added = testing::run_process(l);
  EXPECT_EQ(added.exit_status, 0) << added.err;
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"one", "two"}));
}

// Runs at the same moment meet each other's short-lived handles (the log's open, the renames);
// under Wine the rename then fails as it does on Windows, and the retry takes it.
TEST(Windows, TwelveRunsAtOnce) {
  TempDir dir, outputs;
  const std::string records = quote_records({"one", "two", "three", "four"});
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", records);
  Launch l = launch_in(dir.path(), {"/bin/sh", "-c",
                                    "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do "
                                    "(\"$0\" \"$1\" > \"$2/out.$i\" 2> \"$2/err.$i\"; "
                                    "echo $? > \"$2/status.$i\") & done; wait",
                                    BBSQUOTE_WINE, BBSQUOTE_WINDOWS_EXE, outputs.path().string()});
  l.time_limit = std::chrono::seconds(100);
  ASSERT_EQ(testing::run_process(l).exit_status, 0);
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    EXPECT_EQ(read_file(outputs / ("status." + n)), "0\n");
    EXPECT_EQ(read_file(outputs / ("out." + n)), " \r\n");
    EXPECT_EQ(read_file(outputs / ("err." + n)), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));
  EXPECT_TRUE(whole_bulletin(dir, "W.ANS", records));
}

// `nodes` nodes at once, each running the generator `runs` times in turn on `dir`'s board; what
// the runs that did not end as a successful run does (status 0, its one blank line, no
// diagnostic) wrote, and their status.
std::vector<std::string> failed_runs(const TempDir& dir, int nodes, int runs) {
  TempDir outputs;
  Launch l = launch_in(dir.path(), {"/bin/sh", "-c",
                                    "i=0; while [ $i -lt \"$3\" ]; do i=$((i + 1)); "
                                    "(j=0; while [ $j -lt \"$4\" ]; do j=$((j + 1)); "
                                    "\"$0\" \"$1\" > \"$2/out.$i.$j\" 2>&1; "
                                    "echo $? >> \"$2/out.$i.$j\"; done) & done; wait",
                                    BBSQUOTE_WINE, BBSQUOTE_WINDOWS_EXE, outputs.path().string(),
                                    std::to_string(nodes), std::to_string(runs)});
  l.time_limit = std::chrono::seconds(100);
  EXPECT_EQ(testing::run_process(l).exit_status, 0);
  std::vector<std::string> failed;
  for (int i = 1; i <= nodes; ++i) {
    for (int j = 1; j <= runs; ++j) {
      const auto out = outputs / ("out." + std::to_string(i) + "." + std::to_string(j));
      const std::string written = std::filesystem::exists(out) ? read_file(out) : "(no output)";
      if (written != " \r\n0\n") failed.push_back(written);
    }
  }
  return failed;
}

// A reader that holds the bulletin sharing writing keeps every rename out; sixteen nodes then
// write it in place at once, in turn, and none may run out of time.
TEST(Windows, SixteenNodesBesideAReaderThatSharesWriting) {
  TempDir dir;
  const std::string records = quote_records({"one", "two", "three", "four"});
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", records);
  write_file(dir / "W.ANS", std::string(5000, 'x'));
  std::vector<std::string> failed;
  {
    const Holder reader(dir, "read-write", "W.ANS");
    failed = failed_runs(dir, 16, 10);
  }
  EXPECT_EQ(failed, std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));
  EXPECT_TRUE(whole_bulletin(dir, "W.ANS", records));
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"Quote.ctl", "Quote.dat", "W.ANS"}));
}

// Wine shows a file without write permission as read-only, as Windows shows the attribute.
bool read_only(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// A read-only bulletin is refused as DOS refused it: the failure screen, the old bulletin kept,
// and check says so; whatever may write it (Wine run as root may), the attribute decides.
TEST(Windows, AReadOnlyBulletinIsAFailure) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", quote_records({"one"}));
  write_file(dir / "W.ANS", "old bulletin\r\n");
  ::chmod((dir / "W.ANS").c_str(), 0444);
  // The remedy clears the attribute, which no grant of rights would get past.
  const Outcome check = run_tool(dir.path(), {"check"});
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_NE(check.out.find("FAIL  W.ANS cannot be written: attrib -r \""), std::string::npos)
      << check.out;
  const Outcome run = run_tool(dir.path(), {"run"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find(": attrib -r \""), std::string::npos) << run.err;
  EXPECT_EQ(read_file(dir / "W.ANS"), "old bulletin\r\n");
  std::filesystem::remove(dir / "error.dat");
  const Outcome o = run_exe(dir);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, kScreenDat);
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
  EXPECT_EQ(read_file(dir / "W.ANS"), "old bulletin\r\n");
  EXPECT_TRUE(read_only(dir / "W.ANS"));
}

// The tool's rewrites of a read-only Quote.dat or Quote.ctl keep it read-only, as the Linux
// build keeps a file's mode.
TEST(Windows, RewritesOfReadOnlyBoardFilesKeepTheAttribute) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
  };
  const Case cases[] = {
      {{"add", "three"}, "Quote.dat"},
      {{"remove", "1"}, "Quote.dat"},
      {{"init", "--force", "--first", "Ann", "--last", "B", "--location", "C", "--type", "B",
        "--output", "W.ANS"},
       "Quote.ctl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    TempDir dir;
    write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
    write_file(dir / "Quote.dat", quote_records({"one", "two"}));
    const std::string before = read_file(dir / c.file);
    ::chmod((dir / c.file).c_str(), 0444);
    const Outcome o = run_tool(dir.path(), c.args);
    EXPECT_EQ(o.exit_status, 0) << o.err;
    EXPECT_NE(read_file(dir / c.file), before);
    EXPECT_TRUE(read_only(dir / c.file));
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"Quote.ctl", "Quote.dat", "bbsquote-tool.lock"}));
  }
  // A rewrite that a holder keeps out leaves the old file as it was, read-only, and no
  // temporary file (a read-only one refuses deletion until it is writable).
  TempDir dir;
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", quote_records({"one"}));
  ::chmod((dir / "Quote.dat").c_str(), 0444);
  {
    const Holder holder(dir, "fopen", "Quote.dat");
    EXPECT_EQ(run_tool(dir.path(), {"add", "two"}).exit_status, 1);
  }
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"one"}));
  EXPECT_TRUE(read_only(dir / "Quote.dat"));
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"Quote.ctl", "Quote.dat", "bbsquote-tool.lock"}));
}

// A killed run leaves its temporary file; process ids come round again (under Wine a new process
// often gets one just used), so no leftover may hold the name a later run picks.
TEST(Windows, AThousandLeftoversBlockNoRunAndNoAdd) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_bytes('B', "W.ANS"));
  write_file(dir / "Quote.dat", quote_records({"one"}));
  const auto past = std::filesystem::file_time_type::clock::now() - 120s;
  std::vector<std::string> stale;
  // The names the earlier build gave: process id (a multiple of 4 on Windows) and count.
  for (int pid = 4; stale.size() < 1000; pid += 4) {
    stale.push_back(".bbsquote-" + std::to_string(pid) + "-1.tmp");
  }
  for (const auto& name : stale) {
    write_file(dir / name, "left by a killed run");
    std::filesystem::last_write_time(dir / name, past);
  }
  // Kept by the sweep's rule: a directory, a fresh one, and a name of another form.
  std::filesystem::create_directory(dir / ".bbsquote-Dir000");
  std::filesystem::last_write_time(dir / ".bbsquote-Dir000", past);
  write_file(dir / ".bbsquote-Fresh0", "another run writing now");
  write_file(dir / ".bbsquote-other.txt", "old");
  std::filesystem::last_write_time(dir / ".bbsquote-other.txt", past);

  EXPECT_EQ(run_exe(dir).out, " \r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));
  const Outcome added = run_tool(dir.path(), {"add", "two"});
  EXPECT_EQ(added.exit_status, 0) << added.err;
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"one", "two"}));
  // The add sweeps every time.
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{".bbsquote-Dir000", ".bbsquote-Fresh0", ".bbsquote-other.txt",
                                      "Quote.ctl", "Quote.dat", "W.ANS", "bbsquote-tool.lock"}));
}

// The tool splits a Windows path at either separator, as the run does.
TEST(Windows, InitAndCheckSeeAMissingDirectoryInEitherSpelling) {
  struct Case {
    const char* output;
    const char* directory;
  };
  const Case cases[] = {{"C:\\NOPE\\WELCOME4.ANS", "C:\\NOPE"},
                        {"C:/NOPE/WELCOME4.ANS", "C:/NOPE"},
                        {"NOPE\\W.ANS", "NOPE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    const Outcome init = run_tool(dir.path(), {"init", "--first", "A", "--last", "B", "--location",
                                               "C", "--type", "B", "--output", c.output});
    EXPECT_EQ(init.exit_status, 0);
    EXPECT_EQ(init.err, std::string("bbsquote-tool: warning: directory ") + c.directory +
                            " of the bulletin does not exist: make it before bbsquote runs\r\n");
    ASSERT_EQ(run_tool(dir.path(), {"add", "q"}).exit_status, 0);
    const Outcome check = run_tool(dir.path(), {"check"});
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_EQ(check.out.find("would write a bulletin"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(std::string("FAIL  directory ") + c.directory + " does not exist"),
              std::string::npos)
        << check.out;
  }
}

// Windows opens a device or an alternate stream where the name says so, and drops trailing dots
// and blanks: init refuses each such output, check says the run fails on one, and a name that is
// only drive-relative stays a file.
TEST(Windows, OutputsThatAreNoFileOrABoardFile) {
  TempDir dir;
  auto tool = [&](const std::vector<std::string>& args) { return run_tool(dir.path(), args); };
  const auto init = [&](const std::string& output) {
    return tool({"init", "--force", "--first", "A", "--last", "B", "--location", "C", "--type", "B",
                 "--output", output});
  };
  const std::pair<std::string, std::string> devices[] = {
      {"CON", "CON"},          {"nul", "NUL"},          {"C:\\TEXT\\Aux.ans", "AUX"},
      {"com1.txt. .", "COM1"}, {"LPT9.ANS", "LPT9"},    {"prn.", "PRN"},
      {"conin$", "CONIN$"},    {"CONOUT$.X", "CONOUT$"}};
  for (const auto& [output, device] : devices) {
    SCOPED_TRACE(output);
    const Outcome o = init(output);
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_EQ(o.err, "bbsquote-tool: --output " + output + ": " + device +
                         " is a device on DOS and Windows, not a file\r\n");
  }
  const Outcome stream = init("W.ANS:stream");
  EXPECT_EQ(stream.exit_status, 2);
  EXPECT_EQ(stream.err,
            "bbsquote-tool: --output W.ANS:stream: names an alternate stream (the part after "
            "\":\"), not a file\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.ctl"));
  for (const std::string output : {"QUOTE.DAT.", "Error.dat. .", "bbsquote-tool.lock."}) {
    SCOPED_TRACE(output);
    const Outcome o = init(output);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_NE(o.err.find(" names the board's "), std::string::npos) << o.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.ctl"));
  const Outcome drive = init("C:WELCOME4.ANS");
  EXPECT_EQ(drive.exit_status, 0) << drive.err;
  EXPECT_EQ(drive.err.find("device"), std::string::npos) << drive.err;
  EXPECT_EQ(drive.err.find("stream"), std::string::npos) << drive.err;

  ASSERT_EQ(tool({"add", "q"}).exit_status, 0);
  const std::string pool = read_file(dir / "Quote.dat");
  for (const std::string target : {"Quote.dat.", "QUOTE.CTL ", "error.dat\\"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(tool({"export", target}).exit_status, 1);
  }
  EXPECT_EQ(read_file(dir / "Quote.dat"), pool);
  EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));

  write_file(dir / "Quote.ctl", control_bytes('B', "AUX.ANS"));
  const Outcome check = tool({"check"});
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_NE(check.out.find("FAIL  output path refused: AUX.ANS: AUX is a device on DOS and "
                           "Windows, not a file: name another file in the output path "
                           "(bbsquote-tool init --force --output PATH)\n"),
            std::string::npos)
      << check.out;
}

// Names the tool is given reach the file whatever their letters: Wine, as Windows, hands the
// program UTF-16 and keeps the names so on disk (here in UTF-8).
TEST(Windows, NamesOutsideTheCodePage) {
  TempDir home;
  const std::string board = "B\xC3\xBCro Se\xC3\xB1or \xE2\x98\x83";  // "Büro Señor ☃"
  std::filesystem::create_directory(home / board);
  write_file(home / board / "Zitate-\xC3\xBC\xE2\x98\x83.txt", "eins\nzwei\n");
  ASSERT_EQ(run_tool(home.path(), {"-C", board, "init", "--first", "A", "--last", "B", "--location",
                                   "C", "--type", "B", "--output", "W.ANS"})
                .exit_status,
            0);
  EXPECT_TRUE(std::filesystem::exists(home / board / "Quote.ctl"));
  const Outcome imported =
      run_tool(home.path(), {"-C", board, "import", "Zitate-\xC3\xBC\xE2\x98\x83.txt"});
  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_EQ(read_file(home / board / "Quote.dat"), quote_records({"eins", "zwei"}));
  const Outcome exported =
      run_tool(home.path(), {"-C", board, "export", "Export-\xC3\xBC\xE2\x98\x83.txt"});
  EXPECT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_EQ(read_file(home / board / "Export-\xC3\xBC\xE2\x98\x83.txt"), "eins\nzwei\n");
  EXPECT_EQ(testing::names_in(home / board),
            (std::vector<std::string>{"Export-\xC3\xBC\xE2\x98\x83.txt", "Quote.ctl", "Quote.dat",
                                      "Zitate-\xC3\xBC\xE2\x98\x83.txt", "bbsquote-tool.lock"}));
}

// The tool works in a board directory of any length, but Windows starts no program in one whose
// full path is longer than a current directory may be (258 characters and the closing
// backslash): check says so there, and only there.
TEST(Windows, CheckWarnsOfABoardDirectoryTooLongToStartIn) {
  TempDir home;
  const std::string warning = "too long for a current directory on Windows";
  // Wine names the Linux path Z:\ and its own, two characters more.
  const std::size_t base = home.path().string().size() + 2;
  for (const std::size_t length : {std::size_t{258}, std::size_t{259}, std::size_t{400}}) {
    SCOPED_TRACE(length);
    ASSERT_GT(length, base + 2);
    std::filesystem::path board = home.path();
    std::string relative;
    for (std::size_t left = length - base; left > 0;) {
      std::size_t part = std::min<std::size_t>(left - 1, 100);  // the separator, the name
      if (left - part - 1 == 1) --part;                         // no empty name last
      const std::string name(part, static_cast<char>('a' + relative.size() % 26));
      board /= name;
      relative += (relative.empty() ? "" : "/") + name;
      left -= part + 1;
    }
    ASSERT_EQ(board.string().size() + 2, length);
    std::filesystem::create_directories(board);
    ASSERT_EQ(run_tool(home.path(), {"-C", relative, "init", "--first", "A", "--last", "B",
                                     "--location", "C", "--type", "B", "--output", "W.ANS"})
                  .exit_status,
              0);
    ASSERT_EQ(run_tool(home.path(), {"-C", relative, "add", "q"}).exit_status, 0);
    const Outcome check = run_tool(home.path(), {"-C", relative, "check"});
    EXPECT_EQ(check.exit_status, 0) << check.out;
    if (length > 258) {
      EXPECT_NE(check.out.find("warn  the board directory's full path is " +
                               std::to_string(length) + " characters, " + warning),
                std::string::npos)
          << check.out;
    } else {
      EXPECT_EQ(check.out.find(warning), std::string::npos) << check.out;
    }
    std::filesystem::remove_all(home.path() / relative.substr(0, relative.find('/')));
  }
}

// The blocks of README marked for `where`, as cmd reads a batch file (CR LF lines).
std::string readme_batch(const std::string& where) {
  Launch extract = launch_in(".", {"/bin/sh", "-c", "exec awk -v where=\"$2\" -f \"$0\" \"$1\"",
                                   BBSQUOTE_README_BLOCKS, BBSQUOTE_README, where});
  const Outcome blocks = testing::run_process(extract);
  EXPECT_EQ(blocks.exit_status, 0) << blocks.err;
  std::string batch;
  for (const char c : blocks.out) batch += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return batch;
}

// README's batch file for a BBS's logon event, as written, run by Wine's cmd on C: of the
// tests' own Wine prefix; Windows's cmd reads it alike. A board directory that is not there
// stops it before the run.
TEST(Windows, ReadmesLogonBatchFile) {
  const std::string batch = readme_batch("wine");
  ASSERT_NE(batch.find("bbsquote.exe"), std::string::npos) << batch;

  const std::filesystem::path bbs = std::filesystem::path(BBSQUOTE_WINEPREFIX) / "drive_c" / "BBS";
  std::filesystem::remove_all(bbs);
  std::filesystem::create_directories(bbs / "BIN");
  std::filesystem::copy_file(BBSQUOTE_WINDOWS_EXE, bbs / "BIN" / "bbsquote.exe");
  write_file(bbs / "BULLETIN.BAT", batch);
  TempDir elsewhere;
  auto logon = [&] {
    Launch l = launch_in(elsewhere.path(), {BBSQUOTE_WINE, "cmd", "/c", "C:\\BBS\\BULLETIN.BAT"});
    l.time_limit = std::chrono::seconds(60);
    return testing::run_process(l);
  };
  EXPECT_NE(logon().exit_status, 0);
  EXPECT_TRUE(testing::names_in(elsewhere.path()).empty());

  std::filesystem::create_directory(bbs / "QUOTE");
  const std::string records = quote_records({"one", "two"});
  write_file(bbs / "QUOTE" / "Quote.ctl", control_bytes('B', "WELCOME4.ANS"));
  write_file(bbs / "QUOTE" / "Quote.dat", records);
  const Outcome o = logon();
  EXPECT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(o.out, " \r\n");
  const std::string written = read_file(bbs / "QUOTE" / "WELCOME4.ANS");
  EXPECT_TRUE(same_bytes(
      expected_bulletin(written, read_file(bbs / "QUOTE" / "Quote.ctl"), records), written));
  EXPECT_TRUE(testing::names_in(elsewhere.path()).empty());
  std::filesystem::remove_all(bbs);
}

// README's steps for a Windows operator, typed into Wine's cmd as written, as a batch file that
// stops at the first command that fails (a line ending in ^ goes on in the next; Wine's cmd runs
// "mkdir X || ..." twice, so the test is a line of its own). The programs are on PATH, as README
// asks.
TEST(Windows, ReadmesStepsInCmd) {
  const std::string block = readme_batch("wincmd");
  ASSERT_NE(block.find("bbsquote-tool init"), std::string::npos) << block;
  std::string batch = "@echo on\r\n";
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find("\r\n", at);
    const std::string line = block.substr(at, end - at);
    batch += line + (line.ends_with("^") ? "\r\n" : "\r\nif errorlevel 1 exit /b 1\r\n");
    at = end + 2;
  }
  TempDir bin, elsewhere;
  std::filesystem::copy_file(BBSQUOTE_WINDOWS_EXE, bin / "bbsquote.exe");
  std::filesystem::copy_file(BBSQUOTE_WINDOWS_TOOL, bin / "bbsquote-tool.exe");
  write_file(bin / "steps.bat", batch);
  const std::filesystem::path drive_c = std::filesystem::path(BBSQUOTE_WINEPREFIX) / "drive_c";
  const auto clean = [&] {
    std::filesystem::remove_all(drive_c / "TEXT");
    for (const auto& user : std::filesystem::directory_iterator(drive_c / "users")) {
      std::filesystem::remove_all(user.path() / "board");
    }
  };
  clean();
  // Wine's own names for Linux paths: Z: is /.
  const auto windows_path = [](const std::filesystem::path& p) {
    std::string name = "Z:" + p.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  };
  Launch l =
      launch_in(elsewhere.path(), {"/usr/bin/env", "WINEPATH=" + windows_path(bin.path()),
                                   BBSQUOTE_WINE, "cmd", "/c", windows_path(bin / "steps.bat")});
  l.time_limit = std::chrono::seconds(60);
  const Outcome o = testing::run_process(l);
  EXPECT_EQ(o.exit_status, 0) << o.out << o.err;
  std::filesystem::path board;
  for (const auto& user : std::filesystem::directory_iterator(drive_c / "users")) {
    if (std::filesystem::exists(user.path() / "board" / "Quote.ctl")) board = user.path() / "board";
  }
  ASSERT_FALSE(board.empty()) << o.out;
  EXPECT_EQ(decode_control_record(read_file(board / "Quote.ctl")).output_path.substr(0, 20),
            "C:\\TEXT\\WELCOME4.ANS");
  const std::string written = read_file(drive_c / "TEXT" / "WELCOME4.ANS");
  EXPECT_TRUE(same_bytes(
      expected_bulletin(written, read_file(board / "Quote.ctl"), read_file(board / "Quote.dat")),
      written));
  EXPECT_EQ(read_file(board / "Quote.dat").size(), 2u * 64);
  EXPECT_TRUE(testing::names_in(elsewhere.path()).empty());
  clean();
}

// Wine gives a program run on a terminal a console of its own, drawn on that terminal.
// What the tool writes to the console comes out whole, on standard output and on standard
// error; Wine's console draws it on the terminal in the locale's UTF-8, as a Windows console
// shows the same characters.
TEST(Windows, TheToolsTextOnTheConsole) {
  TempDir dir;
  ASSERT_EQ(run_tool(dir.path(), {"init", "--first", "A", "--last", "B", "--location", "C",
                                  "--type", "B", "--output", "W.ANS"})
                .exit_status,
            0);
  ASSERT_EQ(run_tool(dir.path(), {"add",
                                  "K\xC3\xBC"
                                  "che"})
                .exit_status,
            0);
  auto on_console = [&](std::vector<std::string> args) {
    Launch l = launch_in(dir.path(), {BBSQUOTE_WINE, BBSQUOTE_WINDOWS_TOOL});
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.terminal = true;
    l.time_limit = std::chrono::seconds(60);
    return testing::run_process(l);
  };
  const Outcome list = on_console({"list"});
  EXPECT_EQ(list.exit_status, 0);
  EXPECT_NE(list.terminal.find("1  K\xC3\xBC"
                               "che"),
            std::string::npos)
      << testing::escaped(list.terminal);
  const Outcome refused = on_console({"add", "snow \xE2\x98\x83"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.terminal.find("U+2603 (\xE2\x98\x83) has no form"), std::string::npos)
      << testing::escaped(refused.terminal);
}

TEST(Windows, ConsoleShowsTheFailureScreenAndAKeyEndsTheWait) {
  TempDir dir;
  Launch l = launch_in(dir.path(), {BBSQUOTE_WINE, BBSQUOTE_WINDOWS_EXE});
  l.terminal = true;
  l.time_limit = std::chrono::seconds(60);
  // Once the run has logged its failure, and so is about to wait, a key every 300 ms: one
  // typed just before the wait began may not count, the next must end it.
  std::vector<std::chrono::milliseconds> typed;
  l.keyboard = [&](std::chrono::milliseconds now) -> std::string {
    std::error_code none;
    if (std::filesystem::file_size(dir / "error.dat", none) == 0 || none) return "";
    if (!typed.empty() && now - typed.back() < 300ms) return "";
    typed.push_back(now);
    return "x";
  };
  const Outcome o = testing::run_process(l);
  ASSERT_EQ(o.exit_status, 0) << testing::escaped(o.terminal);
  ASSERT_FALSE(o.typed_at.empty()) << testing::escaped(o.terminal);

  const Screen waiting(std::string_view(o.terminal).substr(0, o.typed_at.front()));
  EXPECT_EQ(waiting.text(6, 20, 28), "ERROR Can Not Find Quote.ctl");
  EXPECT_EQ(waiting.text(8, 20, 39), "Please Make sure all files are Present!");
  for (const int row : {6, 8}) {
    for (const int column : {20, 30, 47}) {
      EXPECT_EQ(waiting.cell(row, column).fg, 2) << row << ", " << column;
      EXPECT_EQ(waiting.cell(row, column).bg, 0) << row << ", " << column;
    }
  }
  EXPECT_TRUE(waiting.blank_except({6, 8}));
  EXPECT_EQ(waiting.text(6, 1, 19), std::string(19, ' '));

  EXPECT_LE(typed.size(), 3u) << "keys did not end the wait";
  EXPECT_LT(o.elapsed - typed.front(), 2000ms) << "keys did not end the wait";
  const Screen after(o.terminal);
  EXPECT_TRUE(after.blank_except({})) << testing::escaped(o.terminal);
  EXPECT_EQ(after.row(), 1);
  EXPECT_EQ(after.column(), 1);
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.ctl\r\n");
}

struct FailureCase {
  const char* what;
  std::function<void(const TempDir&)> board;
  std::string out, log;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.what;
}

class WindowsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WindowsFailure, ShowsTheScreenLogsAndWaits) {
  const FailureCase& c = GetParam();
  TempDir dir;
  c.board(dir);
  write_file(dir / "W.ANS", "old bulletin\r\n");
  const Outcome o = run_exe(dir);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(read_file(dir / "error.dat"), c.log);
  EXPECT_EQ(read_file(dir / "W.ANS"), "old bulletin\r\n");
  EXPECT_GE(o.elapsed, 4900ms);  // no console: the full wait
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.ctl") && c.what == std::string("nothing"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsFailure,
    ::testing::Values(
        FailureCase{
            "nothing", [](const TempDir&) {},
            "ERROR Can Not Find Quote.ctl\r\nPlease Make sure all files are Present!\r\n \r\n",
            "ERROR Can Not Find Quote.ctl\r\n"},
        FailureCase{"empty quote file",
                    [](const TempDir& d) {
                      write_file(d / "Quote.ctl", control_bytes('B', "W.ANS"));
                      write_file(d / "Quote.dat", "");
                    },
                    kScreenDat, "ERROR Can Not Find Quote.dat\r\n"},
        FailureCase{"empty quote file beside a lock that cannot be had",
                    [](const TempDir& d) {
                      write_file(d / "Quote.ctl", control_bytes('B', "W.ANS"));
                      write_file(d / "Quote.dat", "");
                      std::filesystem::create_directory(d / "bbsquote-tool.lock");
                    },
                    kScreenDat, "ERROR Can Not Find Quote.dat\r\n"},
        FailureCase{"missing directory",
                    [](const TempDir& d) {
                      write_file(d / "Quote.ctl", control_bytes('B', "NOPE\\W.ANS"));
                      write_file(d / "Quote.dat", encode_quote_record("q"));
                      write_file(d / "error.dat", std::string("old\r\n\x1A", 6));
                    },
                    kScreenDat, "old\r\nERROR Can Not Find Quote.dat\r\n"},
        FailureCase{"output through a trailing dot to the log",
                    [](const TempDir& d) {
                      write_file(d / "Quote.ctl", control_bytes('B', "ERROR.DAT. ."));
                      write_file(d / "Quote.dat", encode_quote_record("q"));
                      write_file(d / "error.dat", "old\r\n");
                    },
                    kScreenDat, "old\r\nERROR Can Not Find Quote.dat\r\n"},
        FailureCase{"output to the lock file",
                    [](const TempDir& d) {
                      write_file(d / "Quote.ctl", control_bytes('B', "BBSQUOTE-TOOL.LOCK"));
                      write_file(d / "Quote.dat", encode_quote_record("q"));
                    },
                    kScreenDat, "ERROR Can Not Find Quote.dat\r\n"},
        FailureCase{"pool overflow",
                    [](const TempDir& d) {
                      write_file(d / "Quote.ctl", control_bytes('B', "W.ANS"));
                      write_file(d / "Quote.dat", std::string(kLongestQuoteFile + 1, ' '));
                    },
                    kScreenDat, "ERROR Can Not Find Quote.dat\r\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
      std::string name = param.param.what;
      for (auto& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
}  // namespace bbsquote
