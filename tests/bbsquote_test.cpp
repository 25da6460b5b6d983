// The generator's binary, run end to end in scratch board directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <regex>
#include <set>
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
using testing::age;
using testing::control_record;
using testing::expected_bulletin;
using testing::Launch;
using testing::Outcome;
using testing::quote_records;
using testing::read_file;
using testing::same_bytes;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

constexpr std::string_view kScreenLine2 = "Please Make sure all files are Present!";

Launch generator(const TempDir& dir) {
  return testing::launch_in(dir.path(), {BBSQUOTE_BINARY});
}

// A run with its output redirected and a terminal to end its wait on.
Launch redirected_with_a_key(const TempDir& dir) {
  Launch l = generator(dir);
  l.terminal = true;
  l.stdout_to_terminal = false;
  l.keyboard = testing::key_when_logged(dir / "error.dat");
  return l;
}

TEST(Generator, EmptyDirectoryOnATerminal) {
  TempDir dir;
  Launch l = generator(dir);
  l.terminal = true;
  // After the run, the key that ended the wait must still be there for the next program.
  l.argv = {
      "/bin/sh", "-c",
      testing::shell_command(BBSQUOTE_BINARY) +
          "; stty -icanon min 0 time 10; printf 'GOT['; dd bs=1 count=1 2>/dev/null; printf ']'"};
  l.keyboard = testing::key_when_logged(dir / "error.dat", "k");
  const Outcome o = run_process(l);
  ASSERT_EQ(o.exit_status, 0) << o.terminal;
  ASSERT_FALSE(o.typed_at.empty());

  const Screen waiting(std::string_view(o.terminal).substr(0, o.typed_at.front()));
  EXPECT_EQ(waiting.text(6, 20, 28), "ERROR Can Not Find Quote.ctl");
  EXPECT_EQ(waiting.text(8, 20, 39), kScreenLine2);
  for (const int column : {20, 30, 47}) {
    EXPECT_EQ(waiting.cell(6, column).fg, 2);
    EXPECT_EQ(waiting.cell(6, column).bg, 0);
    EXPECT_EQ(waiting.cell(8, column).fg, 2);
  }
  EXPECT_TRUE(waiting.blank_except({6, 8}));
  EXPECT_EQ(waiting.text(6, 1, 19), std::string(19, ' '));

  EXPECT_LT(o.elapsed, 3000ms) << "the key did not end the wait";
  EXPECT_NE(o.terminal.find("GOT[k]"), std::string::npos) << "the key was consumed";
  const Screen after(o.terminal.substr(0, o.terminal.find("GOT[")));
  EXPECT_TRUE(after.blank_except({}));
  EXPECT_EQ(after.row(), 1);
  EXPECT_EQ(after.column(), 1);
  EXPECT_TRUE(o.terminal.substr(0, o.terminal.find("GOT[")).ends_with("\x1B[0m"));  // reset

  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.ctl\r\n");
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"error.dat"});
}

TEST(Generator, CtrlCEndsTheWaitLikeAnyKey) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_record("a", "b", "c", 'A', "0"));
  Launch l = generator(dir);
  l.terminal = true;
  l.keyboard = testing::key_when_logged(dir / "error.dat", "\x03");
  const Outcome o = run_process(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_LT(o.elapsed, 3000ms);
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
}

TEST(Generator, RedirectedOutputGetsTheLinesAndTheTerminalTheControls) {
  TempDir dir;
  write_file(dir / "quote.ctl", control_record("a", "b", "c", 'A', "0"));
  write_file(dir / "Quote.dat", "");
  const Outcome o = run_process(redirected_with_a_key(dir));
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, "ERROR Can Not Find Quote.dat\r\n" + std::string(kScreenLine2) + "\r\n \r\n");
  EXPECT_EQ(o.terminal.find("ERROR"), std::string::npos);
  EXPECT_NE(o.terminal.find("\x1B[6;20H"), std::string::npos);
  EXPECT_NE(o.terminal.find("\x1B[2J"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));  // the empty file was removed
  EXPECT_TRUE(std::filesystem::exists(dir / "quote.ctl"));
}

TEST(Generator, WithoutATerminalOnlyLinesAreWrittenAndTheWaitIsFull) {
  TempDir dir;
  write_file(dir / "Quote.ctl", control_record("a", "b", "c", 'A', "0"));
  Launch l = generator(dir);
  l.input = "keys typed into a pipe are no keyboard\n";
  l.signals = {{1000ms, SIGINT}};  // Ctrl-C does not stop a run
  const Outcome o = run_process(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, "ERROR Can Not Find Quote.dat\r\n" + std::string(kScreenLine2) + "\r\n \r\n");
  EXPECT_EQ(o.err, "");
  EXPECT_GE(o.elapsed, 4940ms);
  EXPECT_LT(o.elapsed, 7000ms);
}

TEST(Generator, SuccessfulRunWritesTheBulletinAndShowsNothing) {
  TempDir dir;
  const std::string control = control_record("Rosa", "Quill", "Dusty", 'B', "0");
  const std::string pool = quote_records({"one", "two", "three"});
  write_file(dir / "QUOTE.CTL", control);
  write_file(dir / "quote.dat", pool);
  write_file(dir / "WELCOME4.ANS", std::string(20000, 'o'));
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--help", "x"}}) {
    Launch l = generator(dir);
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    const Outcome o = run_process(l);
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, " \r\n");
    EXPECT_EQ(o.err, "");
    const std::string written = read_file(dir / "WELCOME4.ANS");
    EXPECT_TRUE(same_bytes(expected_bulletin(written, control, pool), written));
  }
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"QUOTE.CTL", "WELCOME4.ANS", "quote.dat"}));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "WELCOME4.ANS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0004, 0004u) << "the bulletin must be readable by the board";
}

TEST(Generator, ControlRecordsGiveTheComposersBulletin) {
  struct Case {
    const char* what;
    std::string control;
    std::string pool;
    std::string output;  // where the bulletin lands, relative to the board
  };
  const std::string nul_name("Ro\0a", 4);
  const Case cases[] = {
      {"type B, default path", control_record("Rosa", "Quill", "Dusty", 'B', "0"),
       quote_records({"q"}), "WELCOME4.ANS"},
      {"lower-case e, 40 blanks", control_record("A", "B", "C", 'e', ""),
       quote_records({"q1", "q2"}), "WELCOME4.ANS"},
      {"blank type, \" 0\" is a path", control_record("A", "B", "C", ' ', " 0"),
       quote_records({"q"}), " 0"},
      {"digit type, DOS path", control_record("A", "", "C", '7', "C:\\TEXT\\WELCOME.ANS"),
       quote_records({"q"}), "text/WELCOME.ANS"},
      {"NUL type and names", control_record(nul_name, nul_name, nul_name, '\0', "out.ans"),
       quote_records({"q"}), "out.ans"},
      {"236-byte control, 100-byte pool",
       control_record("One", "Two", "Three", 'a', "x.ans") +
           control_record("N", "N", "N", 'B', "y"),
       std::string(100, 'Z'), "x.ans"},
      {"20-byte pool", control_record("a", "b", "c", 'D', "x.ans"), std::string(20, 'Z'), "x.ans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir / "text");
    testing::write_board(dir.path(), c.control, c.pool);
    const Outcome o = run_process(generator(dir));
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, " \r\n");
    const std::string written = read_file(dir / c.output);
    EXPECT_TRUE(same_bytes(expected_bulletin(written, c.control, c.pool), written));
  }
}

TEST(Generator, FailuresBeforeTheTrapEndWithADiagnostic) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Quote.ctl");
  const Outcome o = run_process(generator(dir));
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.err, "bbsquote: Quote.ctl: Is a directory\n");
  EXPECT_EQ(o.out, "");
  EXPECT_LT(o.elapsed, 2000ms);
  EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));
}

TEST(Generator, ALogThatCannotBeWrittenEndsWithOneScreenAndADiagnostic) {
  TempDir dir;
  std::filesystem::create_directory(dir / "ERROR.DAT");
  const Outcome o = run_process(generator(dir));
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, "ERROR Can Not Find Quote.ctl\r\n" + std::string(kScreenLine2) + "\r\n");
  EXPECT_EQ(o.err, "bbsquote: ERROR.DAT: Is a directory\n");
  EXPECT_LT(o.elapsed, 2000ms);
}

// Who a test can run the generator as when permissions must count: root ignores them.
std::optional<std::pair<uid_t, gid_t>> unprivileged_user() {
  if (::geteuid() != 0) return std::nullopt;
  return testing::nobody_user();
}

bool permissions_count() {
  return ::geteuid() != 0 || unprivileged_user().has_value();
}

std::string screen_for(std::string_view name) {
  return "ERROR Can Not Find " + std::string(name) + "\r\n" + std::string(kScreenLine2) + "\r\n";
}

// A board with one quote, sending its bulletin to `output`, where an old bulletin stands.
void standard_board(const TempDir& dir, std::string_view output = "W.ANS") {
  testing::write_board(dir.path(), control_record("a", "b", "c", 'B', output),
                       quote_records({"q"}));
  write_file(dir / "W.ANS", "old bulletin\r\n");
}

// A FIFO in the place of `name`; nothing ever writes to it.
void fifo(const TempDir& dir, std::string_view name) {
  ASSERT_EQ(::mkfifo((dir / name).c_str(), 0666), 0);
}

void directory(const TempDir& dir, std::string_view name) {
  std::filesystem::create_directory(dir / name);
}

// A board whose `name` is replaced by what `make` puts there. A broken log goes with a run that
// fails on its output path, so that it must be written.
std::function<void(const TempDir&)> in_place_of(std::string name,
                                                void (*make)(const TempDir&, std::string_view)) {
  return [name, make](const TempDir& d) {
    standard_board(d, name == "error.dat" ? "C:\\NOPE\\W.ANS" : "W.ANS");
    std::filesystem::remove(d / name);
    make(d, name);
  };
}

struct Fault {
  const char* what;
  std::function<void(const TempDir&)> board;
  std::string out;                 // standard output
  std::string err;                 // standard error
  std::optional<std::string> log;  // error.dat afterwards, when it is a plain file
  std::optional<rlim_t> file_size_limit = std::nullopt;
  bool unprivileged = false;  // permissions must count
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.what;
}

std::vector<Fault> faults() {
  const std::string screen_dat = screen_for("Quote.dat");
  const std::string log_dat = "ERROR Can Not Find Quote.dat\r\n";
  return {
      {"write fails part way", [](const TempDir& d) { standard_board(d); }, screen_dat + " \r\n",
       "", log_dat, 600},
      {"write fails part way where there was no bulletin",
       [](const TempDir& d) {
         standard_board(d);
         std::filesystem::remove(d / "W.ANS");
       },
       screen_dat + " \r\n", "", log_dat, 600},
      {"output directory not writable",
       [](const TempDir& d) {
         std::filesystem::create_directory(d / "ro");
         standard_board(d, "RO\\W.ANS");
         std::filesystem::rename(d / "W.ANS", d / "ro" / "W.ANS");
         ::chmod((d / "ro").c_str(), 0555);
       },
       screen_dat + " \r\n", "", log_dat, std::nullopt, true},
      {"output file read-only",
       [](const TempDir& d) {
         standard_board(d);
         ::chmod((d / "W.ANS").c_str(), 0444);
       },
       screen_dat + " \r\n", "", log_dat, std::nullopt, true},
      {"missing directory", [](const TempDir& d) { standard_board(d, "C:\\NOPE\\W.ANS"); },
       screen_dat + " \r\n", "", log_dat},
      {"NUL in the path", [](const TempDir& d) { standard_board(d, std::string("W\0.ANS", 6)); },
       screen_dat + " \r\n", "", log_dat},
      {"control byte in the path", [](const TempDir& d) { standard_board(d, "W.ANS\x01"); },
       screen_dat + " \r\n", "", log_dat},
      {"DEL in the path", [](const TempDir& d) { standard_board(d, "W.ANS\x7F"); },
       screen_dat + " \r\n", "", log_dat},
      {"short control file: NULs end the path",
       [](const TempDir& d) {
         standard_board(d);
         write_file(d / "Quote.ctl", control_record("a", "b", "c", 'B', "W.ANS").substr(0, 100));
       },
       screen_dat + " \r\n", "", log_dat},
      {"quote file of 2,097,120 bytes",
       [](const TempDir& d) {
         standard_board(d);
         write_file(d / "Quote.dat", std::string(kLongestQuoteFile + 1, ' '));
       },
       screen_dat + " \r\n", "", log_dat},
      // Left, as while the lock is held: the run fails on it.
      {"empty Quote.dat beside a lock that cannot be had",
       [](const TempDir& d) {
         standard_board(d);
         write_file(d / "Quote.dat", "");
         directory(d, "bbsquote-tool.lock");
       },
       screen_dat + " \r\n", "", log_dat},
      {"directory as Quote.ctl", in_place_of("Quote.ctl", directory), "",
       "bbsquote: Quote.ctl: Is a directory\n", std::nullopt},
      {"FIFO as Quote.ctl", in_place_of("Quote.ctl", fifo), "",
       "bbsquote: Quote.ctl: Not a regular file\n", std::nullopt},
      {"directory as Quote.dat", in_place_of("Quote.dat", directory), "",
       "bbsquote: Quote.dat: Is a directory\n", std::nullopt},
      {"FIFO as Quote.dat", in_place_of("Quote.dat", fifo), "",
       "bbsquote: Quote.dat: Not a regular file\n", std::nullopt},
      {"directory as error.dat", in_place_of("error.dat", directory), screen_dat,
       "bbsquote: error.dat: Is a directory\n", std::nullopt},
      {"FIFO as error.dat", in_place_of("error.dat", fifo), screen_dat,
       "bbsquote: error.dat: Not a regular file\n", std::nullopt},
      {"error.dat ending in 0x1A",
       [](const TempDir& d) {
         standard_board(d, "C:\\NOPE\\W.ANS");
         write_file(d / "error.dat", std::string("earlier\r\n\x1A", 10));
       },
       screen_dat + " \r\n", "", "earlier\r\n" + log_dat},
  };
}

class FaultsEndClearlyAndLoseNothing : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultsEndClearlyAndLoseNothing, OnTheBoard) {
  const Fault& c = GetParam();
  if (c.unprivileged && !permissions_count()) {
    GTEST_SKIP() << "running as root with no user \"nobody\"";
  }
  TempDir dir;
  c.board(dir);
  Launch l = redirected_with_a_key(dir);
  l.file_size_limit = c.file_size_limit;
  TempDir bin;
  if (c.unprivileged && unprivileged_user()) {
    l.user = unprivileged_user();
    ::chmod(dir.path().c_str(), 0777);  // nobody may read the board and log there
    // The build tree may lie where nobody cannot reach it (under /root, say).
    std::filesystem::copy_file(BBSQUOTE_BINARY, bin / "bbsquote");
    ::chmod(bin.path().c_str(), 0755);
    l.argv = {(bin / "bbsquote").string()};
  }
  const auto before = testing::names_in(dir.path());
  const std::string old_bulletin =
      std::filesystem::exists(dir / "W.ANS") ? read_file(dir / "W.ANS") : "";
  const Outcome o = run_process(l);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.err, c.err);
  EXPECT_LT(o.elapsed, 4000ms) << "a hang, or a wait no key ended";
  if (c.log) {
    EXPECT_EQ(read_file(dir / "error.dat"), *c.log);
  }
  if (!old_bulletin.empty()) {
    EXPECT_EQ(read_file(dir / "W.ANS"), old_bulletin);
  }
  if (std::filesystem::exists(dir / "ro")) {
    EXPECT_EQ(read_file(dir / "ro" / "W.ANS"), "old bulletin\r\n");
    EXPECT_EQ(testing::names_in(dir / "ro"), std::vector<std::string>{"W.ANS"});
  }
  auto after = before;
  if (c.log && !std::count(after.begin(), after.end(), "error.dat")) {
    after.push_back("error.dat");
    std::sort(after.begin(), after.end());
  }
  EXPECT_EQ(testing::names_in(dir.path()), after) << "a file was left behind or lost";
}

// Each case a test of its own, so that a run says which it skipped.
INSTANTIATE_TEST_SUITE_P(Generator, FaultsEndClearlyAndLoseNothing, ::testing::ValuesIn(faults()),
                         [](const ::testing::TestParamInfo<Fault>& param) {
                           return testing::case_name(param.index, param.param.what);
                         });

TEST(Generator, ALogPaddedWithEndOfTextMarksIsNeverShortened) {
  // A last 128-byte record padded with 0x1A, as older DOS tools leave a text file.
  TempDir dir;
  standard_board(dir, "C:\\NOPE\\W.ANS");
  const std::string earlier = "earlier\r\n";
  write_file(dir / "error.dat", earlier + std::string(128 - earlier.size(), '\x1A'));
  const std::string line = "ERROR Can Not Find Quote.dat\r\n";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const Outcome o = run_process(redirected_with_a_key(dir));
    EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
    std::string expected = earlier;
    for (int n = 0; n < run; ++n) expected += line;
    expected += std::string(128 - expected.size(), '\x1A');  // the padding beyond stays
    EXPECT_TRUE(same_bytes(expected, read_file(dir / "error.dat")));
  }
}

TEST(Generator, ALogLineThatCannotBeStoredShowsAfterTheFullWait) {
  TempDir dir;
  Launch l = generator(dir);
  l.file_size_limit = 0;  // as `ulimit -f 0` leaves it: error.dat can be made, not written
  const Outcome o = run_process(l);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, screen_for("Quote.ctl"));
  EXPECT_EQ(o.err, "bbsquote: error.dat: File too large\n");
  EXPECT_GE(o.elapsed, 4900ms);
  EXPECT_LT(o.elapsed, 7000ms);
  EXPECT_EQ(read_file(dir / "error.dat"), "");
}

TEST(Generator, OnlyTheTailOfALargeLogIsRead) {
  TempDir dir;
  standard_board(dir, "C:\\NOPE\\W.ANS");
  constexpr std::uintmax_t kGigabyte = 1ULL << 30;
  write_file(dir / "error.dat", "");
  std::filesystem::resize_file(dir / "error.dat", kGigabyte);  // sparse: no blocks behind it
  const Outcome o = run_process(redirected_with_a_key(dir));
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "error.dat"), kGigabyte + 30);
  std::ifstream log(dir / "error.dat", std::ios::binary);
  log.seekg(static_cast<std::streamoff>(kGigabyte));
  std::string tail(30, '\0');
  log.read(tail.data(), 30);
  EXPECT_EQ(tail, "ERROR Can Not Find Quote.dat\r\n");
  EXPECT_LT(o.elapsed, 2000ms);
}

TEST(Generator, FullDiskKeepsTheOldBulletin) {
  TempDir dir;
  std::filesystem::create_directory(dir / "full");
  std::string why;
  const auto mounted = testing::mount_tmpfs(dir / "full", "16k", why);
  if (!mounted) GTEST_SKIP() << why;
  standard_board(dir, "C:\\FULL\\W.ANS");
  write_file(dir / "full" / "W.ANS", read_file(dir / "W.ANS"));
  std::filesystem::remove(dir / "W.ANS");
  {
    std::ofstream filler(dir / "full" / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  const Outcome o = run_process(redirected_with_a_key(dir));
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
  EXPECT_EQ(read_file(dir / "full" / "W.ANS"), "old bulletin\r\n");
  EXPECT_EQ(testing::names_in(dir / "full"), (std::vector<std::string>{"W.ANS", "filler"}));
}

TEST(Generator, BreakDuringTheRunDoesNotStopIt) {
  TempDir dir;
  write_file(dir / "error.dat", "");
  // Holding the log's lock keeps the run inside its failure path while Ctrl-C arrives.
  testing::RangeLock lock(dir / "error.dat");
  ASSERT_TRUE(lock.held());
  Launch l = generator(dir);
  l.terminal = true;
  l.signals = {{300ms, SIGINT}};
  auto key = testing::key_when_logged(dir / "error.dat");
  bool held = true;
  l.keyboard = [&](std::chrono::milliseconds elapsed) {
    if (held && elapsed > 600ms) {
      lock.release();
      held = false;
    }
    return held ? std::string() : key(elapsed);
  };
  const Outcome o = run_process(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.ctl\r\n");
}

// Runs in a board directory with no terminal, each ended by a signal at a random moment.
class RunsEndedAtRandom {
 public:
  RunsEndedAtRandom(const TempDir& dir, std::mt19937::result_type seed)
      : launch_(generator(dir)), random_(seed) {
    // The signals fall across a whole run, however long one takes here (under an emulator, say).
    const auto before = std::chrono::steady_clock::now();
    ::waitpid(testing::start_process(launch_), nullptr, 0);
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - before);
    span_ = static_cast<std::mt19937::result_type>(
        std::max<std::chrono::microseconds::rep>(1500, whole_run.count() * 3 / 2));
  }

  /// Starts a run, sends it `signal` and returns how it ended, as waitpid() says.
  int end_one(int signal) {
    const pid_t child = testing::start_process(launch_);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(random_() % span_);
    while (std::chrono::steady_clock::now() < until) {
    }
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

 private:
  const Launch launch_;
  std::mt19937 random_;
  std::mt19937::result_type span_ = 1500;
};

TEST(Generator, TerminationLeavesAWholeBulletin) {
  TempDir dir;
  standard_board(dir);
  const std::string control = read_file(dir / "Quote.ctl");
  const std::string pool = read_file(dir / "Quote.dat");
  const CodeSet codes = select_codes('B');
  const std::string fresh =
      compose_bulletin(1, pool, "a b", "c", codes.clear, codes.pause) + "\r\n";
  int ended_by_signal = 0;
  RunsEndedAtRandom runs(dir, 3);
  for (int round = 0; round < 60; ++round) {
    write_file(dir / "W.ANS", "old bulletin\r\n");
    ended_by_signal += WIFSIGNALED(runs.end_one(SIGTERM));
    const std::string now = read_file(dir / "W.ANS");
    ASSERT_TRUE(now == "old bulletin\r\n" || now == fresh) << "round " << round;
    ASSERT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"Quote.ctl", "Quote.dat", "W.ANS"}));
  }
  std::cout << ended_by_signal << " of 60 runs were ended by SIGTERM\n";
}

TEST(Generator, ConcurrentRunsLeaveOneWholeBulletin) {
  TempDir dir;
  const std::string control = control_record("Rosa", "Quill", "Dusty", 'B', "W.ANS");
  const std::string pool = quote_records({"first quote", "second", "the third and longest quote"});
  testing::write_board(dir.path(), control, pool);
  std::set<std::string> whole;
  const CodeSet codes = select_codes('B');
  for (int n = 1; n <= 3; ++n) {
    whole.insert(compose_bulletin(n, pool.substr(static_cast<std::size_t>(n - 1) * 64, 64),
                                  "Rosa Quill", "Dusty", codes.clear, codes.pause) +
                 "\r\n");
  }
  write_file(dir / "W.ANS", *whole.begin());
  std::atomic<bool> running = true;
  std::atomic<int> reads = 0, torn = 0;
  std::thread reader([&] {
    while (running) {
      const std::string seen = read_file(dir / "W.ANS");
      ++reads;
      if (!whole.contains(seen)) ++torn;
    }
  });
  std::vector<std::thread> runs;
  std::atomic<int> clean = 0;
  for (int i = 0; i < 32; ++i) {
    runs.emplace_back([&] {
      const Outcome o = run_process(generator(dir));
      if (o.exit_status == 0 && o.out == " \r\n") ++clean;
    });
  }
  for (auto& t : runs) t.join();
  running = false;
  reader.join();
  EXPECT_EQ(clean, 32);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_TRUE(whole.contains(read_file(dir / "W.ANS")));
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"Quote.ctl", "Quote.dat", "W.ANS"}));
}

TEST(Generator, ConcurrentFailuresEachAddOneWholeLine) {
  TempDir dir;
  write_file(dir / "error.dat", std::string("old\r\n\x1A", 6));
  std::vector<std::thread> runs;
  for (int i = 0; i < 32; ++i) {
    runs.emplace_back([&] {
      Launch l = generator(dir);
      l.terminal = true;
      l.keyboard = [](std::chrono::milliseconds elapsed) {
        return elapsed > 300ms && elapsed.count() % 500 < 15 ? std::string("k") : std::string();
      };
      run_process(l);
    });
  }
  for (auto& t : runs) t.join();
  std::string expected = "old\r\n";
  for (int i = 0; i < 32; ++i) expected += "ERROR Can Not Find Quote.ctl\r\n";
  EXPECT_EQ(read_file(dir / "error.dat"), expected);
}

// The whole bulletin a board of standard_board() gets.
std::string standard_bulletin() {
  const CodeSet codes = select_codes('B');
  return compose_bulletin(1, encode_quote_record("q"), "a b", "c", codes.clear, codes.pause) +
         "\r\n";
}

// A link at the output path: one someone else could have placed (in a board the group may
// change) is replaced and leads the bulletin nowhere; the operator's own names the file to
// replace, and is left as it is, and fails the run, where it leads to no regular file.
TEST(Generator, ALinkAtTheOutputPathIsFollowedOnlyWhenItIsTheOperatorsToAFile) {
  struct Case {
    const char* what;
    std::function<void(const TempDir& elsewhere)> target;  // what the link points to
    bool neighbours;
    bool followed = false;  // the bulletin replaces the file it leads to
  };
  const Case cases[] = {
      {"a neighbour's, to nothing (a root run would create it)", [](const TempDir&) {}, true},
      {"a neighbour's, to a file", [](const TempDir& e) { write_file(e / "nologin", "untouched"); },
       true},
      {"a neighbour's, to a FIFO", [](const TempDir& e) { fifo(e, "nologin"); }, true},
      {"a neighbour's, to a directory", [](const TempDir& e) { directory(e, "nologin"); }, true},
      {"the operator's, to a file", [](const TempDir& e) { write_file(e / "nologin", "old"); },
       false, true},
      {"the operator's, to nothing", [](const TempDir&) {}, false},
      {"the operator's, to a FIFO", [](const TempDir& e) { fifo(e, "nologin"); }, false},
      {"the operator's, to a directory", [](const TempDir& e) { directory(e, "nologin"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, elsewhere;
    standard_board(dir);
    std::filesystem::remove(dir / "W.ANS");
    c.target(elsewhere);
    if (c.neighbours) {
      testing::share_with_group(dir.path());
      testing::neighbours_link(elsewhere / "nologin", dir / "W.ANS");
    } else {
      std::filesystem::create_symlink(elsewhere / "nologin", dir / "W.ANS");
    }
    const auto before = testing::names_in(elsewhere.path());
    const std::string content = std::filesystem::is_regular_file(elsewhere / "nologin")
                                    ? read_file(elsewhere / "nologin")
                                    : "";
    const Outcome o = run_process(redirected_with_a_key(dir));
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(testing::names_in(elsewhere.path()), before);
    if (c.neighbours) {
      EXPECT_EQ(o.out, " \r\n");
      ASSERT_FALSE(std::filesystem::is_symlink(dir / "W.ANS"));  // reading a FIFO would hang
      EXPECT_TRUE(same_bytes(standard_bulletin(), read_file(dir / "W.ANS")));
      if (!content.empty()) {
        EXPECT_EQ(read_file(elsewhere / "nologin"), content);
      }
      continue;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "W.ANS"));
    if (c.followed) {
      EXPECT_EQ(o.out, " \r\n");
      EXPECT_TRUE(same_bytes(standard_bulletin(), read_file(elsewhere / "nologin")));
    } else {
      EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
      EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
    }
  }
}

// /dev/stdout as the output path, in a mount namespace of its own with a /dev of its own (the
// system's is never at stake): a run as root leaves the link, and the pipe behind it, alone.
TEST(Generator, TheDevicesStdoutLinkAsTheOutputPathIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "a private mount namespace with its own /dev needs root";
  TempDir dir;
  standard_board(dir, "/dev/stdout");
  const Outcome o = run_process(testing::launch_in(
      dir.path(),
      {"/bin/sh", "-c",
       "unshare -m true || exit 99; unshare -m sh -c '"
       "mount --make-rprivate / && mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 &&"
       " ln -s /proc/self/fd/1 /dev/stdout || exit 99;"
       " \"$0\" \"$@\" < /dev/null | cat > piped.txt;"
       " test -L /dev/stdout && echo \"stdout is a link\"; ls -A /dev' " +
           testing::shell_command(BBSQUOTE_BINARY)}));
  if (o.exit_status == 99) GTEST_SKIP() << "no mount namespace here: " << o.err;
  EXPECT_EQ(o.out, "stdout is a link\nnull\nstdout\n") << o.err;
  EXPECT_EQ(read_file(dir / "piped.txt"), screen_for("Quote.dat") + " \r\n");
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
}

TEST(Generator, ALinkedLogIsNeverWritten) {
  // A file a link would let the run cut at its 0x1A and rewrite.
  const std::string victim = std::string("keep me\r\n\x1A", 10) + "and this";
  struct Case {
    const char* what;
    void (*link)(const std::filesystem::path& target, const std::filesystem::path& at);
    std::string err;
    bool shared = false;  // the board's directory lets other users in
  };
  const Case cases[] = {
      {"symbolic link in a directory others can change", std::filesystem::create_symlink,
       "bbsquote: error.dat is a symbolic link in a directory other users can change (.): it "
       "could point anywhere, so it is not written through\n",
       true},
      {"hard link", std::filesystem::create_hard_link,
       "bbsquote: error.dat: Has other names (hard links)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    standard_board(dir, "C:\\NOPE\\W.ANS");
    std::filesystem::create_directory(dir / "other");
    write_file(dir / "other" / "passwd", victim);
    c.link(dir / "other" / "passwd", dir / "error.dat");
    if (c.shared) ::chmod(dir.path().c_str(), 0777);
    const Outcome o = run_process(generator(dir));
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, screen_for("Quote.dat"));
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(read_file(dir / "other" / "passwd"), victim);
  }
}

TEST(Generator, ALogLinkedByTheOperatorGetsItsLine) {
  TempDir dir;
  standard_board(dir, "C:\\NOPE\\W.ANS");
  std::filesystem::create_directory(dir / "logs");
  write_file(dir / "logs" / "central.log", "earlier\r\n");
  std::filesystem::create_symlink("logs/central.log", dir / "error.dat");
  Outcome o = run_process(redirected_with_a_key(dir));
  EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "error.dat"));
  EXPECT_EQ(read_file(dir / "logs" / "central.log"), "earlier\r\nERROR Can Not Find Quote.dat\r\n");

  // A link to nothing makes no file where it points.
  std::filesystem::remove(dir / "logs" / "central.log");
  o = run_process(generator(dir));
  EXPECT_EQ(o.err, "bbsquote: error.dat: No such file or directory\n");
  EXPECT_EQ(testing::names_in(dir / "logs"), std::vector<std::string>{});
}

TEST(Generator, ALogLinkedByAnotherUserIsNotWrittenThroughEvenInTheBoardsOwnDirectory) {
  const auto nobody = testing::nobody_user();
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "another user's link needs root and \"nobody\"";
  TempDir dir;
  standard_board(dir, "C:\\NOPE\\W.ANS");
  std::filesystem::create_directory(dir / "logs");
  write_file(dir / "logs" / "central.log", "earlier\r\n");
  std::filesystem::create_symlink("logs/central.log", dir / "error.dat");
  ASSERT_EQ(::lchown((dir / "error.dat").c_str(), nobody->first, nobody->second), 0);
  const Outcome o = run_process(generator(dir));
  EXPECT_EQ(o.err, "bbsquote: error.dat is a symbolic link owned by another user (uid " +
                       std::to_string(nobody->first) +
                       "): it could point anywhere, so it is not written through\n");
  EXPECT_EQ(read_file(dir / "logs" / "central.log"), "earlier\r\n");
}

TEST(Generator, ALinkAtAnInputThatOthersCouldHavePlacedIsAMissingFile) {
  // What only the runner may read: a pool, and settings naming a bulletin of their own.
  const std::string secret_pool = quote_records({"SECRET of the runner"});
  const std::string secret_control = control_record("SECRET", "x", "y", 'B', "LEAK.ANS");
  struct Case {
    const char* what;
    std::string name;
    bool shared;  // the board is of mode 2775
    bool neighbours;
    std::string target;  // what the link leads to
  };
  const Case cases[] = {
      {"a neighbour's link at the pool", "Quote.dat", true, true, secret_pool},
      {"a neighbour's link at the settings", "Quote.ctl", true, true, secret_control},
      {"the operator's own link in a board others can change", "Quote.dat", true, false,
       secret_pool},
      {"the operator's own link to an empty pool, in a board of theirs", "Quote.dat", false, false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, elsewhere;
    standard_board(dir);
    const auto secret = elsewhere / "private";
    write_file(secret, c.target);
    ::chmod(secret.c_str(), 0600);
    std::filesystem::remove(dir / c.name);
    if (c.neighbours) {
      testing::neighbours_link(secret, dir / c.name);
    } else {
      std::filesystem::create_symlink(secret, dir / c.name);
    }
    if (c.shared) testing::share_with_group(dir.path());
    const Outcome o = run_process(redirected_with_a_key(dir));
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, screen_for(c.name) + " \r\n");
    EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find " + c.name + "\r\n");
    EXPECT_EQ(read_file(dir / "W.ANS"), "old bulletin\r\n");
    EXPECT_FALSE(testing::any_file_holds(dir.path(), "SECRET"));
    EXPECT_FALSE(std::filesystem::exists(dir / "LEAK.ANS"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / c.name));
    EXPECT_EQ(read_file(secret), c.target);
  }
}

TEST(Generator, AnOutputPathNamingAnInputFileFailsAndKeepsIt) {
  for (const std::string output : {"C:\\QUOTE.DAT", "quote.ctl", "SUB\\..\\Quote.dat"}) {
    SCOPED_TRACE(output);
    TempDir dir;
    standard_board(dir, output);
    std::filesystem::create_directory(dir / "sub");
    const std::string control = read_file(dir / "Quote.ctl");
    const std::string pool = read_file(dir / "Quote.dat");
    const Outcome o = run_process(redirected_with_a_key(dir));
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
    EXPECT_EQ(read_file(dir / "Quote.ctl"), control);
    EXPECT_EQ(read_file(dir / "Quote.dat"), pool);
  }
}

// The operator's own links are followed, by the reads and by the replace alike: an output that
// leads to the file an input is read through must not be written over it.
TEST(Generator, AnOutputLeadingToTheFileAnInputLeadsToFailsAndKeepsIt) {
  for (const std::string input : {"Quote.ctl", "Quote.dat"}) {
    SCOPED_TRACE(input);
    TempDir dir;
    standard_board(dir);
    std::filesystem::rename(dir / input, dir / "kept");
    std::filesystem::create_symlink("kept", dir / input);
    std::filesystem::remove(dir / "W.ANS");
    std::filesystem::create_symlink("kept", dir / "W.ANS");
    const std::string kept = read_file(dir / "kept");
    const Outcome o = run_process(redirected_with_a_key(dir));
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
    EXPECT_EQ(read_file(dir / "kept"), kept);
  }
}

TEST(Generator, ALinkInADirectoryOthersCanChangeTakesNoBulletinElsewhere) {
  TempDir dir;
  standard_board(dir, "C:\\PUB\\BBS\\W.ANS");
  std::filesystem::create_directories(dir / "pub" / "bbs");
  ::chmod((dir / "pub").c_str(), 0777);
  ASSERT_EQ(run_process(generator(dir)).exit_status, 0);
  ASSERT_TRUE(std::filesystem::exists(dir / "pub" / "bbs" / "W.ANS"));
  // Someone puts the directory aside and a link to another in its place, with a leftover there
  // that a sweep would take.
  std::filesystem::create_directory(dir / "secret");
  write_file(dir / "secret" / ".bbsquote-Ab3dE9", "root's own");
  testing::age(dir / "secret" / ".bbsquote-Ab3dE9", std::chrono::hours(1));
  std::filesystem::rename(dir / "pub" / "bbs", dir / "pub" / "bbs.old");
  std::filesystem::create_directory_symlink(dir / "secret", dir / "pub" / "bbs");
  for (int run = 0; run < 3; ++run) {
    const Outcome o = run_process(redirected_with_a_key(dir));
    EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
  }
  EXPECT_EQ(testing::names_in(dir / "secret"), std::vector<std::string>{".bbsquote-Ab3dE9"});
  // The same link in a directory of the user's own is followed, as before.
  ::chmod((dir / "pub").c_str(), 0755);
  ASSERT_EQ(run_process(generator(dir)).exit_status, 0);
  EXPECT_TRUE(same_bytes(standard_bulletin(), read_file(dir / "secret" / "W.ANS")));
}

TEST(Generator, AQuoteFileEmptiedAfterItsTestIsTheMissingFilesFailure) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace, which holds each look at Quote.dat back, is not installed";
  }
  TempDir dir;
  standard_board(dir);
  // Each look at Quote.dat and each read of it is held back two seconds: the presence test's
  // look ends at about 2 s, the read of the record at about 4 s; the file is emptied at 3 s,
  // between the two.
  Launch l = testing::launch_in(
      dir.path(), {"/bin/sh", "-c",
                   "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                   "exec strace -f -o /dev/null -P Quote.dat "
                   "-e trace=stat,lstat,fstat,newfstatat,pread64 "
                   "-e inject=stat,lstat,fstat,newfstatat,pread64:delay_enter=2000000 " +
                       testing::shell_command(BBSQUOTE_BINARY) + " 2>/dev/null"});
  l.terminal = true;
  l.stdout_to_terminal = false;
  l.keyboard = testing::key_when_logged(dir / "error.dat");
  std::thread emptier([&] {
    std::this_thread::sleep_for(3000ms);
    std::filesystem::resize_file(dir / "Quote.dat", 0);
  });
  const Outcome o = run_process(l);
  emptier.join();
  EXPECT_EQ(o.out, screen_for("Quote.dat") + " \r\n");
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
  EXPECT_EQ(read_file(dir / "W.ANS"), "old bulletin\r\n");  // no bulletin of 64 NULs
}

// What a successful run asks of the board's files and directory, counted by strace: each look,
// open, read and rename is a call, and the count is what the run costs beyond its start-up. A
// bound per board shape keeps looks that were made once from coming back.
TEST(Generator, ASuccessfulRunAsksLittleOfTheBoardsFiles) {
  TempDir probe;
  if (run_process(testing::launch_in(probe.path(), {"/bin/sh", "-c", "strace -o /dev/null true"}))
          .exit_status != 0) {
    GTEST_SKIP() << "strace cannot trace here (missing, or ptrace refused)";
  }
  struct Case {
    const char* name;
    bool log;          // an empty error.dat is there
    std::size_t most;  // calls on the board's paths
  };
  const Case cases[] = {{"no error.dat", false, 17}, {"an empty error.dat", true, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir log;
    standard_board(dir);
    if (c.log) write_file(dir / "error.dat", "");
    Launch traced = generator(dir);
    traced.argv = {"/bin/sh", "-c",
                   "ASAN_OPTIONS=detect_leaks=0 exec strace -f -qq -o " +
                       testing::shell_command((log / "calls").string()) +
                       " -P Quote.ctl -P Quote.dat -P W.ANS -P error.dat -P bbsquote-tool.lock "
                       "-P . " +
                       testing::shell_command(BBSQUOTE_BINARY) + " 2>/dev/null"};
    const Outcome o = run_process(traced);
    ASSERT_EQ(o.exit_status, 0);
    ASSERT_TRUE(same_bytes(standard_bulletin(), read_file(dir / "W.ANS")));
    const std::string calls = read_file(log / "calls");
    const auto count = static_cast<std::size_t>(std::count(calls.begin(), calls.end(), '\n'));
    // One replace in 64, at random, lists the directory for stale temporary files after its
    // rename: an open, two reads of the listing and the close.
    const std::size_t rename = calls.find("renameat");
    const bool swept = rename != std::string::npos &&
                       calls.find("getdents64", rename) != std::string::npos;
    EXPECT_LE(count, c.most + (swept ? 4 : 0)) << calls;
  }
}

// While a command of the tool holds the board's lock it may be renaming a new pool in: an empty
// one the run found is left then, and the run fails as for a missing file all the same.
TEST(Generator, AnEmptyPoolIsLeftWhileTheToolHoldsTheBoardsLock) {
  TempDir dir;
  standard_board(dir);
  write_file(dir / "Quote.dat", "");
  auto holder = std::make_unique<testing::RangeLock>(dir / "bbsquote-tool.lock");
  ASSERT_TRUE(holder->held());
  const Outcome held = run_process(redirected_with_a_key(dir));
  EXPECT_EQ(held.exit_status, 0);
  EXPECT_EQ(held.out, screen_for("Quote.dat") + " \r\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "Quote.dat"));
  holder.reset();
  std::filesystem::remove(dir / "error.dat");
  const Outcome free = run_process(redirected_with_a_key(dir));
  EXPECT_EQ(free.out, screen_for("Quote.dat") + " \r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
}

#ifdef BBSQUOTE_TOOL
// The removal of an empty pool held back two seconds (strace's fault injection), while the tool
// adds a quote: the tool waits for the run's lock, so its new pool is not the file removed.
TEST(Generator, AnEmptyPoolBeingRemovedIsNotThePoolTheToolPutsInPlace) {
  TempDir dir;
  if (run_process(testing::launch_in(dir.path(), {"/bin/sh", "-c", "strace -o /dev/null true"}))
          .exit_status != 0) {
    GTEST_SKIP() << "strace cannot trace here (missing, or ptrace refused)";
  }
  standard_board(dir);
  write_file(dir / "Quote.dat", "");
  Launch slow = redirected_with_a_key(dir);
  // A sanitizer build's leak check will not run under ptrace.
  slow.argv = {"/bin/sh", "-c",
               "ASAN_OPTIONS=detect_leaks=0 exec strace -f -o /dev/null -e "
               "inject=unlink,unlinkat:delay_enter=2000000 " +
                   testing::shell_command(BBSQUOTE_BINARY)};
  Outcome run;
  std::thread generator([&] { run = run_process(slow); });
  std::this_thread::sleep_for(1000ms);
  const Outcome added = run_process(testing::launch_in(dir.path(), {BBSQUOTE_TOOL, "add", "kept"}));
  generator.join();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, screen_for("Quote.dat") + " \r\n");
  EXPECT_EQ(added.exit_status, 0) << added.err;
  EXPECT_EQ(read_file(dir / "Quote.dat"), encode_quote_record("kept"));
}
#endif

TEST(Generator, ALockHeldByAReaderOfTheLogHoldsTheRunASecondAtMost) {
  TempDir dir;
  write_file(dir / "error.dat", std::string("old\r\n\x1A", 6));
  ::chmod((dir / "error.dat").c_str(), 0644);
  testing::RangeLock reader(dir / "error.dat", true);  // read access is all a lock needs
  ASSERT_TRUE(reader.held());
  const Outcome o = run_process(redirected_with_a_key(dir));
  reader.release();
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, screen_for("Quote.ctl") + " \r\n");
  EXPECT_LT(o.elapsed, 4000ms) << "a hang, or a wait no key ended";
  // The line goes over the mark, as it does with the lock.
  EXPECT_EQ(read_file(dir / "error.dat"), "old\r\nERROR Can Not Find Quote.ctl\r\n");
}

TEST(Generator, LeftoversOfKilledRunsGoOnceStale) {
  TempDir dir;
  standard_board(dir);
  RunsEndedAtRandom runs(dir, 5);
  for (int round = 0; round < 200; ++round) runs.end_one(SIGKILL);
  write_file(dir / ".bbsquote-Killed", "half a bulletin");  // one for certain
  std::size_t left = 0;
  for (const auto& name : testing::names_in(dir.path())) {
    if (!name.starts_with(".bbsquote-")) continue;
    age(dir / name, 120s);
    ++left;
  }
  std::cout << left << " temporary files left by 200 killed runs and one planted\n";
  write_file(dir / ".bbsquote-Writer", "a run writing now");
  // About one run in 64 sweeps; a thousand runs all missing it would take odds of 1 in 10^7.
  const std::vector<std::string> swept = {".bbsquote-Writer", "Quote.ctl", "Quote.dat", "W.ANS"};
  int tries = 0;
  for (; tries < 1000 && testing::names_in(dir.path()) != swept; ++tries) {
    const Outcome o = run_process(generator(dir));
    ASSERT_EQ(o.out, " \r\n");
  }
  std::cout << "swept after " << tries << " runs\n";
  EXPECT_TRUE(same_bytes(standard_bulletin(), read_file(dir / "W.ANS")));
  EXPECT_EQ(testing::names_in(dir.path()), swept);
}

TEST(Generator, TheQuoteComesFromTheFileThatWasSized) {
  // Quote.dat is replaced again and again by a pool of one quote and a pool of two. A run that
  // sized one file and read the other would show record 2 of the short pool: 64 bytes 0x00.
  TempDir dir;
  standard_board(dir);
  const std::string pools[2] = {quote_records({"one"}),
                                quote_records({"first of two", "second of two"})};
  std::atomic<bool> running = true;
  std::thread replacer([&] {
    for (int i = 0; running; ++i) {
      write_file(dir / "next.dat", pools[i % 2]);
      std::filesystem::rename(dir / "next.dat", dir / "Quote.dat");
    }
  });
  int nul_quotes = 0;
  for (int run = 0; run < 1000; ++run) {
    run_process(generator(dir));
    if (read_file(dir / "W.ANS").find(std::string(64, '\0')) != std::string::npos) ++nul_quotes;
  }
  running = false;
  replacer.join();
  EXPECT_EQ(nul_quotes, 0);
}

TEST(Generator, TheFirstClearIsGreyOnBlackWhateverTheTerminalWasLeftIn) {
  TempDir dir;
  Launch l = generator(dir);
  l.terminal = true;
  l.argv = {"/bin/sh", "-c",
            "printf '\\033[44;33m'; exec " + testing::shell_command(BBSQUOTE_BINARY)};
  l.keyboard = testing::key_when_logged(dir / "error.dat");
  const Outcome o = run_process(l);
  ASSERT_FALSE(o.typed_at.empty());
  const Screen waiting(std::string_view(o.terminal).substr(0, o.typed_at.front()));
  EXPECT_EQ(waiting.text(6, 20, 28), "ERROR Can Not Find Quote.ctl");
  for (const auto& [row, column] : {std::pair{1, 1}, {6, 1}, {6, 60}, {25, 80}}) {
    EXPECT_EQ(waiting.cell(row, column).bg, 0) << row << ", " << column;
    EXPECT_EQ(waiting.cell(row, column).fg, 7) << row << ", " << column;
  }
  EXPECT_EQ(waiting.cell(6, 20).bg, 0);
  EXPECT_EQ(waiting.cell(6, 20).fg, 2);
}

TEST(Generator, EveryEndingSignalDuringTheWaitGivesTheTerminalBackAsItWas) {
  for (const int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    Launch l = generator(dir);
    l.terminal = true;
    // The run in the foreground, a signal from behind once it waits, then how the terminal is.
    l.argv = {"/bin/sh", "-c",
              "ulimit -c 0; stty -g > before; (while [ ! -s error.dat ]; do sleep 0.05; done; "
              "sleep 0.3; kill -" +
                  std::to_string(signal) + " $(cat pid)) & sh -c 'echo $$ > pid; exec \"$@\"' sh " +
                  testing::shell_command(BBSQUOTE_BINARY) +
                  "; echo \"status $?\"; stty -g > after"};
    const Outcome o = run_process(l);
    EXPECT_NE(o.terminal.find("status " + std::to_string(128 + signal)), std::string::npos)
        << o.terminal;
    EXPECT_EQ(read_file(dir / "after"), read_file(dir / "before"));
    EXPECT_FALSE(read_file(dir / "before").empty());
  }
}

TEST(Generator, ARunInTheBackgroundWritesNothingToTheTerminal) {
  struct Case {
    const char* what;
    std::string redirect;  // of the run's standard output
  };
  const Case cases[] = {{"standard output redirected", " > out"},
                        {"standard output on the terminal", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    standard_board(dir, "C:\\NOPE\\W.ANS");  // a failing run: the most it would draw
    Launch l = generator(dir);
    l.terminal = true;
    l.time_limit = 15s;
    // With job control the run is a background job; `tostop` stops a job that writes there.
    l.argv = {"/bin/sh", "-mc",
              "stty tostop; " + testing::shell_command(BBSQUOTE_BINARY) + c.redirect +
                  " </dev/null & wait $!; echo \"status $?\""};
    const Outcome o = run_process(l);
    EXPECT_NE(o.terminal.find("status 0"), std::string::npos) << o.terminal;
    EXPECT_EQ(o.terminal.find("\x1B["), std::string::npos) << "controls reached the terminal";
    EXPECT_EQ(o.terminal.find("ERROR"), std::string::npos) << "lines reached the terminal";
    if (!c.redirect.empty()) {
      EXPECT_EQ(read_file(dir / "out"), screen_for("Quote.dat") + " \r\n");
    }
    EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
    EXPECT_LT(o.elapsed, 9000ms);
  }
}

TEST(Generator, ARunThatLosesTheTerminalDuringTheWaitEndsAndGivesItsModeBack) {
  TempDir dir;
  Launch l = generator(dir);
  l.terminal = true;
  l.time_limit = 15s;
  // The run waits in the foreground; once it waits it is stopped, which gives the shell the
  // terminal back, and sent on in the background, where its wait ends.
  l.argv = {"/bin/sh", "-mc",
            "stty -g > before; (while [ ! -s error.dat ]; do sleep 0.05; done; sleep 0.3; "
            "kill -TSTP $(cat pid)) & sh -c 'echo $$ > pid; exec \"$@\"' sh " +
                testing::shell_command(BBSQUOTE_BINARY) +
                "; bg; wait $(cat pid); echo \"status $?\"; stty -g > after"};
  const Outcome o = run_process(l);
  EXPECT_NE(o.terminal.find("status 0"), std::string::npos) << o.terminal;
  EXPECT_FALSE(read_file(dir / "before").empty());
  EXPECT_EQ(read_file(dir / "after"), read_file(dir / "before"));
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.ctl\r\n");
  EXPECT_LT(o.elapsed, 9000ms);
}

}  // namespace
}  // namespace bbsquote
