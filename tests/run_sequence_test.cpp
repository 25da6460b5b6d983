/*
 * Drives whole runs of the program through run(host), with the file system, console, keyboard and
 * clock all replaced by fakes. A run clears the screen, finds and tests the control and quote
 * files, picks a quote by the time of day and writes the bulletin. Failures end in one of two
 * ways: a screen naming a file plus a line in error.dat, or a bare diagnostic reported to the
 * console. The tests compare the recorded console events, the files left behind and the outcome
 * passed to host.report. The run returns 0 even when it fails.
 */
#include "run_sequence.h"

#include <gtest/gtest.h>

#include <functional>

#include "bulletin.h"
#include "quote_pool.h"
#include "testing/board.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::FakeKeyboard;
using testing::FixedClock;
using testing::MemoryFileSystem;
using testing::RecordingConsole;

// An output path of "0" makes the run write WELCOME4.ANS, which is why tests using it look for
// that name.
std::string control(std::string_view output_path, char type = 'B') {
  return testing::control_record("Rosa", "Quill", "Dusty", type, output_path);
}

// Each record's text holds its own number, so a quote that was read tells which record it came
// from.
std::string quotes(int count) {
  std::string pool;
  for (int i = 1; i <= count; ++i) pool += encode_quote_record("quote " + std::to_string(i));
  return pool;
}

const std::vector<std::string> kFinish = {"colour 7 0", "line  ", "clear"};

// The first clear is in grey on black, whatever colour the terminal was left in.
const std::vector<std::string> kStart = {"colour 7 0", "clear"};

// The events of a complete failure screen, in order. The last three are the same as kFinish, so a
// failed run leaves the terminal as a good one does.
std::vector<std::string> failure_screen(std::string_view name) {
  return {"colour 7 0",
          "clear",
          "move 6 20",
          "colour 2 0",
          "line ERROR Can Not Find " + std::string(name),
          "move 8 20",
          "line Please Make sure all files are Present!",
          "colour 7 0",
          "line  ",
          "clear"};
}

// Each test gets fresh fakes. host is declared last because it is built from the members above it.
// Tests that loop over cases reset fs by assigning to it, which keeps the object that host works
// on.
class RunSequence : public ::testing::Test {
 protected:
  int run_once() { return run(host); }
  MemoryFileSystem fs;
  RecordingConsole console;
  FakeKeyboard keyboard;
  FixedClock clock;
  Host host{fs, console, keyboard, clock};
};

// The board whose bulletin tests/data/bulletin_golden.ans holds, made independently of the code:
// record 1234 of a pool of 1234, which a run at 1061 hundredths past midnight chooses.
void golden_board(MemoryFileSystem& fs) {
  fs.files["Quote.ctl"] =
      testing::control_record("Rosa", "Quillfeather", "The Dusty Modem", 'B', "0");
  // 1233 numbered records and this one make 1234, so the golden quote is the last record and a
  // choice that is off by one would miss it.
  fs.files["Quote.dat"] = quotes(1233) + encode_quote_record("you measure your patience in baud.");
}
constexpr std::uint32_t kGoldenSeed = 1061;

// The run ends the bulletin with a CR LF that the data file does not hold, so it is added here.
std::string golden_bulletin() {
  return testing::read_file(BBSQUOTE_TEST_DATA "/bulletin_golden.ans") + "\r\n";
}

TEST_F(RunSequence, WritesTheBulletinOnABlankScreen) {
  golden_board(fs);
  clock.now = kGoldenSeed;
  EXPECT_EQ(run_once(), 0);
  std::vector<std::string> expected = kStart;
  expected.insert(expected.end(), kFinish.begin(), kFinish.end());
  EXPECT_EQ(console.events, expected);
  // Choosing again with the same clock must give the record the run used; this ties the golden
  // bytes to record 1234.
  EXPECT_EQ(choose_quote(fs, find_board_paths(fs), clock.now).number, 1234);
  EXPECT_EQ(read_settings(fs, find_board_paths(fs)).display_name, "Rosa Quillfeather");
  EXPECT_TRUE(testing::same_bytes(golden_bulletin(), fs.files["WELCOME4.ANS"]));
  EXPECT_FALSE(fs.files.contains("error.dat"));
  EXPECT_TRUE(keyboard.waits.empty());
  EXPECT_EQ(fs.most_open, 1);  // one file at a time
}

TEST_F(RunSequence, SizesThePoolAndReadsTheQuoteFromOneOpen) {
  // Two opens could meet two different files while another program replaces Quote.dat.
  fs.files["Quote.ctl"] = control("0");
  fs.files["Quote.dat"] = quotes(3);
  run_once();
  // The opens are counted before choose_quote below, which opens Quote.dat once more on the same
  // file system.
  EXPECT_EQ(std::count(fs.events.begin(), fs.events.end(), "open Quote.dat"), 1);
  EXPECT_EQ(fs.most_open, 1);
  const Quote quote = choose_quote(fs, find_board_paths(fs), clock.now);
  EXPECT_EQ(quote.text, encode_quote_record("quote " + std::to_string(quote.number)));
}

TEST_F(RunSequence, ALinkAtTheOutputPathIsReplacedNotOpened) {
  golden_board(fs);
  clock.now = kGoldenSeed;
  fs.links.insert("WELCOME4.ANS");
  run_once();
  // The bulletin reaches its path without that path being opened, so a link there is never
  // followed; the link gives way to a plain file.
  EXPECT_EQ(std::count(fs.events.begin(), fs.events.end(), "open WELCOME4.ANS"), 0);
  EXPECT_FALSE(fs.links.contains("WELCOME4.ANS"));
  EXPECT_TRUE(testing::same_bytes(golden_bulletin(), fs.files["WELCOME4.ANS"]));
}

TEST_F(RunSequence, SameTimeOfDaySameQuote) {
  fs.files["Quote.ctl"] = control("out.ans");
  fs.files["Quote.dat"] = quotes(300);
  clock.now = 123'456;
  run_once();
  const std::string first = fs.files["out.ans"];
  run_once();
  EXPECT_EQ(fs.files["out.ans"], first);
  // One hundredth of a second later is a new seed. Two seeds can share a record in a pool of 300,
  // but these two do not.
  clock.now = 123'457;
  run_once();
  EXPECT_NE(fs.files["out.ans"], first);
}

TEST_F(RunSequence, MissingOrEmptyInputs) {
  struct Case {
    const char* what;
    std::optional<std::string> ctl, dat;
    std::string reported;
  };
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, "Quote.ctl"},
      {"empty ctl", "", quotes(1), "Quote.ctl"},
      {"no dat", control("0"), std::nullopt, "Quote.dat"},
      {"empty dat", control("0"), "", "Quote.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs.files.clear();
    console.events.clear();
    keyboard.waits.clear();
    // The files are stored under other spellings than the program's own, yet the screen and the
    // log must name Quote.ctl and Quote.dat.
    if (c.ctl) fs.files["quote.CTL"] = *c.ctl;
    if (c.dat) fs.files["QUOTE.DAT"] = *c.dat;
    EXPECT_EQ(run_once(), 0);
    EXPECT_EQ(console.events, failure_screen(c.reported));
    // If the log were missing, the index would create an empty entry, and the comparison would
    // still fail.
    EXPECT_EQ(fs.files["error.dat"], "ERROR Can Not Find " + c.reported + "\r\n");
    EXPECT_EQ(keyboard.waits.size(), 1u);
    EXPECT_FALSE(fs.files.contains("WELCOME4.ANS"));
    // empty files are removed, missing ones are not created
    if (c.ctl && c.ctl->empty()) {
      EXPECT_FALSE(fs.files.contains("quote.CTL"));
      EXPECT_TRUE(fs.files.contains("QUOTE.DAT"));  // not tested after the first miss
    }
    if (c.dat && c.dat->empty()) {
      EXPECT_FALSE(fs.files.contains("QUOTE.DAT"));
    }
    // Neither the search nor the presence test may leave a file behind under the program's own
    // spelling.
    EXPECT_FALSE(fs.files.contains("Quote.ctl"));
    EXPECT_FALSE(fs.files.contains("Quote.dat"));
  }
}

// The exact spelling stands for the board's file even when its presence test removes it as
// empty: another spelling beside it is not taken in its place.
TEST_F(RunSequence, AnEmptyFileInTheExactSpellingIsMissingBesideAnotherSpelling) {
  struct Case {
    std::string exact, other, reported;
  };
  const Case cases[] = {{"Quote.ctl", "QUOTE.CTL", "Quote.ctl"},
                        {"Quote.dat", "QUOTE.DAT", "Quote.dat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exact);
    fs = MemoryFileSystem{};
    console.events.clear();
    fs.files["Quote.ctl"] = control("0");
    fs.files["Quote.dat"] = quotes(2);
    // The copy must come before the next line empties the exact spelling, so that the other file
    // is a usable one the run could wrongly pick.
    fs.files[c.other] = fs.files[c.exact];
    fs.files[c.exact] = "";
    EXPECT_EQ(run_once(), 0);
    EXPECT_EQ(console.events, failure_screen(c.reported));
    EXPECT_FALSE(fs.files.contains(c.exact));
    EXPECT_TRUE(fs.files.contains(c.other));
    EXPECT_FALSE(fs.files.contains("WELCOME4.ANS"));
  }
}

// Failures after both files pass their presence test are all shown as Quote.dat, even when the
// output path is at fault. The run must also leave an existing bulletin untouched and no file
// open.
TEST_F(RunSequence, TrappedFailuresNameQuoteDat) {
  struct Case {
    const char* what;
    std::string output;
    std::size_t dat_size;
    bool refuse_output = false;
  };
  // 64 bytes make a pool of one record, so the first three cases can fail only at the output. The
  // last is one byte over the limit: 2,097,120 bytes would count as 32,768 records.
  const Case cases[] = {
      {"missing directory", "C:\\NOPE\\W.ANS", 64},
      {"control byte in path", "W\x01.ANS", 64},
      {"read-only output", "W.ANS", 64, true},
      {"pool overflow", "W.ANS", kLongestQuoteFile + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs = MemoryFileSystem{};
    console.events.clear();
    fs.files["Quote.ctl"] = control(c.output);
    fs.files["Quote.dat"] = std::string(c.dat_size, 'q');
    fs.files["W.ANS"] = "old bulletin";
    if (c.refuse_output) fs.refuse_open["W.ANS"] = "Permission denied";
    EXPECT_EQ(run_once(), 0);
    EXPECT_EQ(console.events, failure_screen("Quote.dat"));
    EXPECT_EQ(fs.files["error.dat"], "ERROR Can Not Find Quote.dat\r\n");
    EXPECT_EQ(fs.files["W.ANS"], "old bulletin");
    EXPECT_EQ(fs.open_now, 0);
  }
}

TEST_F(RunSequence, BoardNamesInOtherCasesCostOneListingOfTheDirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> log_names;  // spellings of error.dat there before the run
    std::string log;                     // the one that gets the line
  };
  const Case cases[] = {
      {"no log yet", {}, "error.dat"},
      {"a log in capitals", {"ERROR.DAT"}, "ERROR.DAT"},
      {"two other spellings", {"Error.dat", "ERROR.DAT"}, "ERROR.DAT"},  // first in byte order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs = MemoryFileSystem{};
    // In byte order ERROR.DAT comes before Error.dat, as R is 0x52 and r is 0x72. Listing in
    // reverse keeps the third case from passing just because the names arrive sorted.
    fs.list_in_reverse = true;
    fs.files["QUOTE.CTL"] = control("W.ANS");
    fs.files["quote.dat"] = quotes(2);
    fs.files["W.ANS"] = "old bulletin";
    fs.refuse_open["W.ANS"] = "Permission denied";  // a failing run looks for the log too
    for (const auto& name : c.log_names) fs.files[name] = "";
    for (int i = 0; i < 200; ++i) fs.files["other" + std::to_string(i)] = "";
    run_once();
    // The control file, the quote file and the log are all sought under other spellings, but one
    // listing must serve all three. The 200 extra files stand for a crowded directory.
    EXPECT_EQ(fs.listings, 1);
    EXPECT_EQ(fs.files[c.log], "ERROR Can Not Find Quote.dat\r\n");
  }
}

TEST_F(RunSequence, UntrappedFailuresEndWithADiagnostic) {
  // A control file that cannot be read: no screen, no log line.
  fs.files["Quote.ctl"] = control("0");
  fs.files["Quote.dat"] = quotes(1);
  fs.refuse_open["Quote.ctl"] = "Is a directory";
  EXPECT_EQ(run_once(), 0);
  // The control file is read only after the screen is cleared, so the two start events come before
  // the report.
  EXPECT_EQ(console.events,
            (std::vector<std::string>{"colour 7 0", "clear", "report Quote.ctl: Is a directory"}));
  EXPECT_FALSE(fs.files.contains("error.dat"));

  // A log that cannot be written: one failure screen, then the diagnostic.
  fs.refuse_open.clear();
  fs.files.erase("Quote.dat");
  fs.refuse_open["error.dat"] = "Permission denied";
  console.events.clear();
  EXPECT_EQ(run_once(), 0);
  auto expected = failure_screen("Quote.dat");
  // Seven events reach as far as the "Please Make sure" line. The three closing ones are dropped,
  // because the run stops at the log before it gets to them.
  expected.resize(7);
  expected.push_back("report error.dat: Permission denied");
  EXPECT_EQ(console.events, expected);
}

// What the run tells its host at its end: what it wrote, or what failed where the screen names
// only a file.
TEST_F(RunSequence, TellsItsHostWhatItDidAndWhy) {
  using Text = std::optional<std::string>;
  // screen is the file named on the failure screen, cause the reason when that name alone does not
  // tell it, and diagnostic the text of a failure that ends the run without finishing a screen.
  // quote and pool stay 0 unless a bulletin was written.
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> board;
    Text bulletin;
    int quote, pool;
    Text screen, cause, diagnostic;
  };
  const auto none = std::nullopt;
  // A missing file has no cause, since the screen already says it. The last case has both a screen
  // and a diagnostic: the missing Quote.dat is shown first, then writing the log fails.
  const Case cases[] = {
      {"a bulletin", [](MemoryFileSystem& f) { golden_board(f); }, "WELCOME4.ANS", 1234, 1234, none,
       none, none},
      {"no quote file", [](MemoryFileSystem& f) { f.files["Quote.ctl"] = control("0"); }, none, 0,
       0, "Quote.dat", none, none},
      {"a pool too large",
       [](MemoryFileSystem& f) {
         golden_board(f);
         f.files["Quote.dat"] = std::string(kLongestQuoteFile + 1, 'q');
       },
       none, 0, 0, "Quote.dat",
       "Quote.dat holds more than 32767 quotes (it must be at most 2097119 bytes)", none},
      {"a control file that cannot be read",
       [](MemoryFileSystem& f) {
         golden_board(f);
         f.refuse_open["Quote.ctl"] = "Is a directory";
       },
       none, 0, 0, none, none, "Quote.ctl: Is a directory"},
      {"a log that cannot be written",
       [](MemoryFileSystem& f) {
         f.files["Quote.ctl"] = control("0");
         f.refuse_open["error.dat"] = "Permission denied";
       },
       none, 0, 0, "Quote.dat", none, "error.dat: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs = MemoryFileSystem{};
    c.board(fs);
    clock.now = kGoldenSeed;
    std::vector<RunOutcome> told;
    // told lives for one pass of the loop, so the callback that refers to it is set anew before
    // each run.
    host.report = [&told](const RunOutcome& outcome) { told.push_back(outcome); };
    EXPECT_EQ(run_once(), 0);
    // The host is told exactly once a run, whether it wrote a bulletin, showed a failure or ended
    // with a diagnostic.
    ASSERT_EQ(told.size(), 1u);
    const RunOutcome& o = told.front();
    EXPECT_EQ(o.bulletin, c.bulletin);
    EXPECT_EQ(o.quote, c.quote);
    EXPECT_EQ(o.pool, c.pool);
    EXPECT_EQ(o.screen, c.screen);
    EXPECT_EQ(o.cause, c.cause);
    EXPECT_EQ(o.diagnostic, c.diagnostic);
  }
}

}  // namespace
}  // namespace bbsquote
