// The generator's binary, run end to end in scratch board directories.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "bulletin.h"
#include "code_sets.h"
#include "control_file.h"
#include "process.h"
#include "quote_pool.h"
#include "test_support.h"

namespace bbsquote {
namespace {

using namespace std::chrono_literals;
using testing::Launch;
using testing::Outcome;
using testing::read_file;
using testing::same_bytes;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

constexpr std::string_view kScreenLine2 = "Please Make sure all files are Present!";

std::string control_bytes(std::string_view first, std::string_view last, std::string_view location,
                          char type, std::string_view output) {
  ControlRecord r;
  r.first_name = first;
  r.last_name = last;
  r.location = location;
  r.bbs_type = type;
  r.output_path = output;
  return encode_control_record(r);
}

std::string pool_of(std::initializer_list<std::string_view> quotes) {
  std::string pool;
  for (const auto q : quotes) pool += encode_quote_record(q);
  return pool;
}

Launch generator(const TempDir& dir) {
  Launch l;
  l.argv = {BBSQUOTE_BINARY};
  l.directory = dir.path();
  return l;
}

// Types a key on the terminal once the run has logged its failure and so is waiting, and again
// every half second in case a key came too early; `keys` is typed the first time.
std::function<std::string(std::chrono::milliseconds)> key_when_logged(const TempDir& dir,
                                                                      std::string keys = "x") {
  auto since = std::make_shared<std::optional<std::chrono::milliseconds>>();
  auto last = std::make_shared<std::chrono::milliseconds>(0);
  auto first = std::make_shared<std::string>(std::move(keys));
  const auto log = dir / "error.dat";
  return [=](std::chrono::milliseconds now) -> std::string {
    if (!*since) {
      if (!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0) return "";
      *since = now;
    }
    if (now - **since < 200ms || now - *last < 500ms) return "";
    *last = now;
    std::string k = first->empty() ? "y" : *first;
    first->clear();
    return k;
  };
}

// The bulletin the composer gives for what the run chose (read off row 1) from these inputs.
std::string expected_bulletin(const std::string& written, const std::string& control,
                              const std::string& pool) {
  std::smatch m;
  const std::regex number("Quote Number: ([0-9]+)\r\n");
  if (!std::regex_search(written, m, number)) return "(no quote number)";
  const int n = std::stoi(m[1]);
  const ControlRecord r = decode_control_record(control);
  std::string quote(64, '\0');
  const auto start = static_cast<std::size_t>(n - 1) * 64;
  if (start < pool.size()) quote.replace(0, std::min<std::size_t>(64, pool.size() - start), pool.substr(start, 64));
  const CodeSet codes = select_codes(r.bbs_type);
  return compose_bulletin(n, quote, display_name(r), trimmed_location(r), codes.clear,
                          codes.pause) +
         "\r\n";
}

TEST(Generator, EmptyDirectoryOnATerminal) {
  TempDir dir;
  Launch l = generator(dir);
  l.terminal = true;
  // After the run, the key that ended the wait must still be there for the next program.
  l.argv = {"/bin/sh", "-c",
            std::string(BBSQUOTE_BINARY) +
                "; stty -icanon min 0 time 10; printf 'GOT['; dd bs=1 count=1 2>/dev/null; printf ']'"};
  l.keyboard = key_when_logged(dir, "k");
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
  write_file(dir / "Quote.ctl", control_bytes("a", "b", "c", 'A', "0"));
  Launch l = generator(dir);
  l.terminal = true;
  l.keyboard = key_when_logged(dir, "\x03");
  const Outcome o = run_process(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_LT(o.elapsed, 3000ms);
  EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
}

TEST(Generator, RedirectedOutputGetsTheLinesAndTheTerminalTheControls) {
  TempDir dir;
  write_file(dir / "quote.ctl", control_bytes("a", "b", "c", 'A', "0"));
  write_file(dir / "Quote.dat", "");
  Launch l = generator(dir);
  l.terminal = true;
  l.stdout_to_terminal = false;
  l.keyboard = key_when_logged(dir);
  const Outcome o = run_process(l);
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
  write_file(dir / "Quote.ctl", control_bytes("a", "b", "c", 'A', "0"));
  Launch l = generator(dir);
  l.input = "keys typed into a pipe are no keyboard\n";
  l.signals = {{1000ms, SIGINT}};  // Ctrl-C does not stop a run
  const Outcome o = run_process(l);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, "ERROR Can Not Find Quote.dat\r\n" + std::string(kScreenLine2) + "\r\n \r\n");
  EXPECT_EQ(o.err, "");
  EXPECT_GE(o.elapsed, 4900ms);
  EXPECT_LT(o.elapsed, 7000ms);
}

TEST(Generator, SuccessfulRunWritesTheBulletinAndShowsNothing) {
  TempDir dir;
  const std::string control = control_bytes("Rosa", "Quill", "Dusty", 'B', "0");
  const std::string pool = pool_of({"one", "two", "three"});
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
      {"type B, default path", control_bytes("Rosa", "Quill", "Dusty", 'B', "0"), pool_of({"q"}),
       "WELCOME4.ANS"},
      {"lower-case e, 40 blanks", control_bytes("A", "B", "C", 'e', ""), pool_of({"q1", "q2"}),
       "WELCOME4.ANS"},
      {"blank type, \" 0\" is a path", control_bytes("A", "B", "C", ' ', " 0"), pool_of({"q"}), " 0"},
      {"digit type, DOS path", control_bytes("A", "", "C", '7', "C:\\TEXT\\WELCOME.ANS"),
       pool_of({"q"}), "text/WELCOME.ANS"},
      {"NUL type and names", control_bytes(nul_name, nul_name, nul_name, '\0', "out.ans"),
       pool_of({"q"}), "out.ans"},
      {"236-byte control, 100-byte pool",
       control_bytes("One", "Two", "Three", 'a', "x.ans") + control_bytes("N", "N", "N", 'B', "y"),
       std::string(100, 'Z'), "x.ans"},
      {"20-byte pool", control_bytes("a", "b", "c", 'D', "x.ans"), std::string(20, 'Z'), "x.ans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir / "text");
    write_file(dir / "Quote.ctl", c.control);
    write_file(dir / "Quote.dat", c.pool);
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

TEST(Generator, BadOutputKeepsTheOldBulletin) {
  struct Case {
    const char* what;
    std::string output_path;
    std::optional<rlim_t> file_size_limit;
  };
  const Case cases[] = {
      {"write fails part way", "W.ANS", 600},
      {"missing directory", "C:\\NOPE\\W.ANS", std::nullopt},
      {"control byte", "W.ANS\x01", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "Quote.ctl", control_bytes("a", "b", "c", 'B', c.output_path));
    write_file(dir / "Quote.dat", pool_of({"q"}));
    write_file(dir / "W.ANS", "old bulletin\r\n");
    Launch l = generator(dir);
    l.terminal = true;
    l.stdout_to_terminal = false;
    l.file_size_limit = c.file_size_limit;
    l.keyboard = key_when_logged(dir);
    const Outcome o = run_process(l);
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.out, "ERROR Can Not Find Quote.dat\r\n" + std::string(kScreenLine2) + "\r\n \r\n");
    EXPECT_EQ(read_file(dir / "error.dat"), "ERROR Can Not Find Quote.dat\r\n");
    EXPECT_EQ(read_file(dir / "W.ANS"), "old bulletin\r\n");
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"Quote.ctl", "Quote.dat", "W.ANS", "error.dat"}));
  }
}

TEST(Generator, ConcurrentRunsLeaveOneWholeBulletin) {
  TempDir dir;
  const std::string control = control_bytes("Rosa", "Quill", "Dusty", 'B', "W.ANS");
  const std::string pool = pool_of({"first quote", "second", "the third and longest quote"});
  write_file(dir / "Quote.ctl", control);
  write_file(dir / "Quote.dat", pool);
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
  for (int i = 0; i < 16; ++i) {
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
  for (int i = 0; i < 16; ++i) expected += "ERROR Can Not Find Quote.ctl\r\n";
  EXPECT_EQ(read_file(dir / "error.dat"), expected);
}

}  // namespace
}  // namespace bbsquote
