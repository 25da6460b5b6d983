// bbsquote-tool's binary, run end to end on scratch boards, and read back with the generator's
// own readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "board_lock.h"
#include "bulletin.h"
#include "byte_strings.h"
#include "control_file.h"
#include "quote_pool.h"
#include "testing/board.h"
#include "testing/process.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::Launch;
using testing::launch_in;
using testing::Outcome;
using testing::quote_records;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The cases of a table that could not run here, for the skip that reports them.
std::string joined(const std::vector<std::string>& cases) {
  std::string all;
  // The separator goes in front of a case once the string holds something, so {"a", "b"} gives "a;
  // b", one case stands alone and an empty list gives an empty string.
  for (const auto& c : cases) all += (all.empty() ? "" : "; ") + c;
  return all;
}

// The tool converts its arguments and output by the locale; these tests speak UTF-8, whatever
// locale the suite was started in.
const int kUtf8Locale = [] { return ::setenv("LC_ALL", "C.UTF-8", 1); }();

// The fixture for a scratch board. GoogleTest builds a new Tool object for each test, so a test
// starts with its own empty directory and no Quote.ctl, Quote.dat or error.dat unless it makes
// them. The helpers start the real binary, and the tests judge it by exit status, by the exact
// bytes on its two output streams and by the files it leaves.
class Tool : public ::testing::Test {
 protected:
  // Runs the tool once with the board as its working directory and waits for it to end. The
  // arguments go after whatever launch_in already put in argv, so they must be inserted at the end
  // and not replace the list. The input is what the tool reads on standard input, as in the tests
  // that import "-"; by default it is empty.
  Outcome tool(std::vector<std::string> args, std::string input = "") {
    Launch l = launch_in(dir.path(), {BBSQUOTE_TOOL});
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.input = std::move(input);
    return testing::run_process(l);
  }
  // Makes Quote.ctl through the tool itself, with type B, whose codes are @CLS@ and @PAUSE@. The
  // default output "0" is a path the tool resolves to C:\WELCOME4.ANS, hence WELCOME4.ANS in the
  // board. ASSERT_EQ returns from this helper alone: after a failed init the calling test is
  // marked as failed but still runs on. No Quote.dat is made here.
  void init_board(std::string output = "0") {
    const Outcome o = tool({"init", "--first", "Rosa", "--last", "Quill", "--location",
                            "Dusty Modem", "--type", "B", "--output", output});
    ASSERT_EQ(o.exit_status, 0) << o.err;
  }
  // Reads the pool back through the list command, so the quotes come in UTF-8 and not in the code
  // page 437 bytes of Quote.dat. Tests that care about the stored bytes read the file instead. An
  // empty pool would give an empty vector.
  std::vector<std::string> listed() {
    const Outcome o = tool({"list"});
    EXPECT_EQ(o.exit_status, 0) << o.err;
    std::vector<std::string> quotes;
    std::istringstream in(o.out);
    std::string line;
    // A row is a number, perhaps padded with blanks on its left, two blanks and the quote. "  3
    // third" gives "3" and "third". Just two blanks are taken off, so blanks that belong to the
    // quote would stay in the second group and fail a comparison.
    const std::regex row(" *([0-9]+)  (.*)");
    // The counter runs beside the rows, so the numbers must be 1, 2, 3 and on with no gap. Those
    // numbers are what remove, replace and preview --quote take, which is why they are checked
    // whenever a test lists a pool.
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, row)) << line;
      EXPECT_EQ(std::stoi(m[1]), n);
      quotes.push_back(m[2]);
    }
    return quotes;
  }
  // A board of one quote that its group may change, and in `elsewhere` a pool only the runner
  // may read, returned.
  std::filesystem::path shared_board_beside_a_secret(const TempDir& elsewhere) {
    init_board();
    // The add must come while the board is still private to the runner, as the directory is opened
    // to the group in the last step. The quote "mine" gives the neighbour tests a real Quote.dat
    // to move aside and put back.
    EXPECT_EQ(tool({"add", "mine"}).exit_status, 0);
    const auto secret = elsewhere / "private";
    // The text SECRET is the marker the callers look for in output and in the board's files. Mode
    // 0600 on the next line leaves the file readable to its owner, so a copy of the marker in the
    // board can come only from a command that the runner started.
    write_file(secret, quote_records({"SECRET of the runner"}));
    ::chmod(secret.c_str(), 0600);
    testing::share_with_group(dir.path());
    return secret;
  }
  TempDir dir;
};

// Follows one record from the command line to Quote.ctl and back, through two readers: the
// generator's decode_control_record and the tool's show. The name and place hold letters outside
// ASCII, so a slip in the conversion between UTF-8 and code page 437 shows in either direction.
TEST_F(Tool, InitThenShowAndTheGeneratorsReader) {
  const Outcome o = tool({"init", "--first", "Zoë", "--last", "Quill", "--location", "Café Modem",
                          "--type", "e", "--output", "C:\\TEXT\\WELCOME.ANS"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  // A line says what it wrote, in the words show uses.
  EXPECT_EQ(o.out,
            "wrote Quote.ctl: Zoë Quill of Café Modem; type e: %CL and %PA; bulletin "
            "C:\\TEXT\\WELCOME.ANS -> TEXT/WELCOME.ANS\n");
  const std::string bytes = read_file(dir / "Quote.ctl");
  // The size is asserted before decoding, as the decoder is meant for one whole record of
  // kControlRecordSize bytes. A short or long file ends the test here with a clear message.
  ASSERT_EQ(bytes.size(), kControlRecordSize);
  const ControlRecord r = decode_control_record(bytes);
  EXPECT_EQ(display_name(r), "Zo\x89 Quill");  // ë is 0x89 in code page 437
  EXPECT_EQ(trimmed_location(r), "Caf\x82 Modem");
  // The letter is stored as it was typed, in lower case, and the output of init and show names it
  // so. The codes chosen for it are those of type E.
  EXPECT_EQ(r.bbs_type, 'e');
  EXPECT_EQ(effective_output_path(r), "C:\\TEXT\\WELCOME.ANS");
  EXPECT_EQ(r.spare_count, 0);

  // Init ran while no such directory existed and reported TEXT/WELCOME.ANS. Now there is a
  // directory named text, and show must resolve the same stored path to text/WELCOME.ANS: a
  // directory that exists is matched without regard to case, and its own spelling is the one
  // reported.
  std::filesystem::create_directory(dir / "text");
  const Outcome show = tool({"show"});
  EXPECT_EQ(show.exit_status, 0);
  EXPECT_EQ(show.out,
            "First name:    \"Zoë\"\n"
            "Last name:     \"Quill\"\n"
            "Location:      \"Café Modem\"\n"
            "BBS type:      \"e\" (clear: %CL, pause: %PA)\n"
            "Output path:   \"C:\\TEXT\\WELCOME.ANS\"\n"
            "Spare count:   0\n"
            "Display name:  \"Zoë Quill\"\n"
            "Bulletin:      C:\\TEXT\\WELCOME.ANS -> text/WELCOME.ANS\n");
}

// Goes through the ways init turns a value down, then through what it accepts, on one board. The
// order matters: up to the first accepted init no Quote.ctl may exist, and the later ones need
// --force because that file is there.
TEST_F(Tool, InitRefusesBadFieldsAndAnExistingFile) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::string thirteen_e, fourteen_e;
  // The letter é is two bytes in UTF-8 and one in code page 437. Twice thirteen of them make 52
  // bytes as typed and 26 as stored, and the refusal must speak of 26, the length that counts
  // against the limit of 25.
  for (int i = 0; i < 13; ++i) thirteen_e += "é";
  fourteen_e = thirteen_e + "é";
  const Case cases[] = {
      {{"--first", std::string(26, 'x')}, "--first (first name is 26 bytes long; the limit is 25)"},
      {{"--last", std::string(30, 'x')}, "--last (last name is 30 bytes long; the limit is 25)"},
      {{"--location", thirteen_e + thirteen_e},
       "--location (location is 26 bytes long; the limit is 25)"},
      {{"--first", "snow☃"}, "--first, column 5: U+2603 (☃) has no form in code page 437"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Valid values for the four options, so that the one replaced below is the sole mistake in the
    // command. The map gives them to init in the order of their names, and a case replaces a value
    // rather than adding the option a second time.
    std::map<std::string, std::string> options = {
        {"--first", "a"}, {"--last", "b"}, {"--location", "c"}, {"--type", "A"}};
    options[c.args[0]] = c.args[1];
    std::vector<std::string> args = {"init"};
    for (const auto& [option, value] : options) args.insert(args.end(), {option, value});
    const Outcome o = tool(args);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, "bbsquote-tool: " + c.message + "\n");
    // A refused field must stop the command before the file is made. This also keeps the next case
    // honest, as an existing Quote.ctl would be refused for another reason.
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.ctl"));
  }
  // A value the option cannot take is a mistake on the command line, as a missing one is.
  for (const std::string type : {"F", "AB", "Wildcat"}) {
    SCOPED_TRACE(type);
    const Outcome o =
        tool({"init", "--first", "a", "--last", "b", "--location", "c", "--type", type});
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_EQ(o.err, "bbsquote-tool: --type: must be one of A, B, C, D, E or none, not \"" + type +
                         "\"\nbbsquote-tool: Run with --help for more information.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.ctl"));
  }
  // 25 bytes once converted: twenty-five é are fifty bytes of UTF-8 but fit.
  const Outcome fits = tool({"init", "--first", thirteen_e + "123456789012", "--last", "b",
                             "--location", "c", "--type", "none"});
  // Thirteen é and twelve digits are 38 bytes as typed but 13 + 12 = 25 as stored, the longest
  // name that fits.
  EXPECT_EQ(fits.exit_status, 0) << fits.err;
  // The word none is stored as a blank in the type's byte, and not as a letter of its own.
  EXPECT_EQ(decode_control_record(read_file(dir / "Quote.ctl")).bbs_type, ' ');
  // Each type letter's line names the codes it writes.
  const std::pair<std::string, std::string> types[] = {
      {"A", "type A: form feed (0x0C) and Ctrl-A (0x01)"},
      {"b", "type b: @CLS@ and @PAUSE@"},
      {"none", "type none: no codes"}};
  for (const auto& [type, words] : types) {
    SCOPED_TRACE(type);
    // The file written by the accepted init above is still there, so each of these needs --force.
    // The output path W.ANS lies in the board itself, which keeps the reported line free of any
    // directory.
    const Outcome o = tool({"init", "--force", "--first", "a", "--last", "b", "--location", "c",
                            "--type", type, "--output", "W.ANS"});
    EXPECT_EQ(o.exit_status, 0) << o.err;
    EXPECT_EQ(o.out, "wrote Quote.ctl: a b of c; " + words + "; bulletin W.ANS -> W.ANS\n");
  }
  const Outcome help = tool({"init", "--help"});
  EXPECT_NE(help.out.find("A: form feed (0x0C) and Ctrl-A (0x01); B: @CLS@ and @PAUSE@; C: "
                          "form feed (0x0C) and Ctrl-A (0x01); D: @CLS@ and @PAUSE@; E: %CL and "
                          "%PA; none: no codes"),
            std::string::npos)
      << help.out;

  // Without --force an existing control file is left byte for byte as it was, and the same
  // arguments with --force then replace it. The name x y at the end shows that the second command
  // did write.
  const std::string before = read_file(dir / "Quote.ctl");
  const Outcome again =
      tool({"init", "--first", "x", "--last", "y", "--location", "z", "--type", "A"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(read_file(dir / "Quote.ctl"), before);
  EXPECT_EQ(
      tool({"init", "--first", "x", "--last", "y", "--location", "z", "--type", "A", "--force"})
          .exit_status,
      0);
  EXPECT_EQ(display_name(decode_control_record(read_file(dir / "Quote.ctl"))), "x y");
}

// Imports from three sources in one command and checks the result at three levels: the list, the
// records in the file, and the quotes the generator itself puts in its bulletins.
TEST_F(Tool, ImportListAndTheGeneratorPicksOnlyThoseQuotes) {
  init_board("out.ans");
  // One quote to a line, as the file has no line of a lone %. The empty line is no quote and the
  // CR before the line end is dropped, so these four lines give three quotes.
  write_file(dir / "quotes.txt", "first quote\n\nsecond, with █ blocks\r\nthird\n");
  // Lines of a lone % mark the ends of fortunes. The lines of one fortune are joined with a single
  // blank in place of the line end and the blanks or TAB that follow it: "Another one.\n\t--
  // Author" becomes "Another one. -- Author".
  write_file(dir / "fortunes",
             "A fortune that\n  spans two lines.\n%\nAnother one.\n\t-- Author\n%\n");
  const Outcome o = tool({"import", "quotes.txt", "fortunes", "-"}, "from stdin\n");
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(o.out, "added 6 quotes\n");
  const std::vector<std::string> expected = {"first quote",
                                             "second, with █ blocks",
                                             "third",
                                             "A fortune that spans two lines.",
                                             "Another one. -- Author",
                                             "from stdin"};
  EXPECT_EQ(listed(), expected);
  const std::string pool = read_file(dir / "Quote.dat");
  ASSERT_EQ(pool.size(), 6 * kQuoteRecordSize);
  // The records lie one after another, 64 bytes each, so quote 2 starts at byte 64. The block
  // character is three bytes in UTF-8 and the single byte 0xDB in the record.
  EXPECT_EQ(pool.substr(64, 64), encode_quote_record("second, with \xDB blocks"));

  // The quotes as the pool's own bytes without their padding. The bulletins hold code page 437
  // too, so the comparison below must use these and not the UTF-8 strings from the list.
  std::set<std::string> allowed;
  for (int n = 0; n < 6; ++n) {
    allowed.insert(
        std::string(trim_trailing_blanks(pool.substr(static_cast<std::size_t>(n) * 64, 64))));
  }
  std::set<std::string> seen;
  // Takes the quote from the bulletin: it stands after the colour sequence and one blank, and runs
  // up to the CR. The group cannot cross a CR, so it stays within that one row.
  const std::regex row10("\x1B\\[0;32m ([^\r]*)\r\n");
  for (int run = 0; run < 30; ++run) {
    ASSERT_EQ(testing::run_process(launch_in(dir.path(), {BBSQUOTE_BINARY})).exit_status, 0);
    const std::string bulletin = read_file(dir / "out.ans");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bulletin, m, row10));
    EXPECT_TRUE(allowed.contains(m[1])) << m[1];
    seen.insert(m[1]);
  }
  // More than one quote must turn up in the thirty runs. If the six are equally likely, the chance
  // that one of them comes thirty times is 6 × (1/6)^30, far too small to make the test fail by
  // luck.
  EXPECT_GT(seen.size(), 1u);
}

// The limit of 64 counts bytes as stored, and one quote over it stops the whole import unless
// --skip-long is given. The quote "kept" is there first so that an unchanged pool can be told from
// one never written.
TEST_F(Tool, LongQuotesAreRefusedUnlessSkipped) {
  init_board();
  const Outcome first = tool({"add", "kept"});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const std::string before = read_file(dir / "Quote.dat");
  std::string sixty_four(64, 'x');
  std::string long_utf8;
  for (int i = 0; i < 33; ++i) long_utf8 += "é";  // 66 bytes here, 33 in code page 437: fits
  write_file(dir / "q.txt", "short\n" + sixty_four + "\n" + sixty_four + "y\n" + long_utf8 + "\n");
  const Outcome refused = tool({"import", "q.txt"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err,
            "bbsquote-tool: q.txt:3: quote is 65 bytes long; the limit is 64\n"
            "bbsquote-tool: nothing was written: 1 problem; --skip-long leaves out long quotes\n");
  EXPECT_EQ(read_file(dir / "Quote.dat"), before);

  const Outcome skipped = tool({"import", "--skip-long", "q.txt"});
  EXPECT_EQ(skipped.exit_status, 0);
  EXPECT_EQ(skipped.err,
            "bbsquote-tool: skipped q.txt:3: quote is 65 bytes long; the limit is 64\n");
  // The new quotes go after the one already there and keep the order of the file. The line of 64
  // bytes and the line of 33 é are both stored whole.
  EXPECT_EQ(listed(), (std::vector<std::string>{"kept", "short", sixty_four, long_utf8}));

  // The first argument could be stored, the second could not, and so neither is. Column 5 counts
  // characters: n, o, t, a blank, then the snowman. The list must still hold four quotes.
  const Outcome bad = tool({"add", "ok", "not ☃ ok"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err,
            "bbsquote-tool: argument 2, column 5: U+2603 (☃) has no form in code page 437\n"
            "bbsquote-tool: nothing was written: 1 problem\n");
  EXPECT_EQ(listed().size(), 4u);
}

// Tries both sides of the limit of 32767 quotes. The pool is written directly, as adding so many
// through the tool would take as many runs or a large import.
TEST_F(Tool, PoolStopsAt32767) {
  // One record short of the limit. Two more would make 32768 and are refused together, with the
  // size unchanged; one more makes 32767 and is accepted.
  write_file(dir / "Quote.dat", std::string(32766 * 64, ' '));
  EXPECT_EQ(tool({"add", "one", "two"}).exit_status, 1);
  EXPECT_EQ(std::filesystem::file_size(dir / "Quote.dat"), 32766u * 64);
  EXPECT_EQ(tool({"add", "one"}).exit_status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "Quote.dat"), 32767u * 64);
  // Far too long to be a pool: refused before it is read.
  std::filesystem::resize_file(dir / "Quote.dat", 1u << 30);
  const Outcome huge = tool({"remove", "1"});
  EXPECT_EQ(huge.exit_status, 1);
  // The limit named here is 32767 × 64 + 31 = 2097119 bytes. The 31 bytes over are less than half
  // a record, which does not count as a further quote; with 32 the file would hold one too many.
  EXPECT_EQ(huge.err,
            "bbsquote-tool: Quote.dat: 1073741824 bytes is more than such a file holds "
            "(2097119)\n");
}

// Shrinks one pool step by step to nothing and looks at what remove reports each time. The steps
// build on each other, as the numbers are those of the pool that the step before left.
TEST_F(Tool, RemoveSaysWhatItRemovedAndWarnsOfAnEmptyPool) {
  init_board();
  ASSERT_EQ(tool({"add", "a", "b", "café", "d"}).exit_status, 0);
  // The numbers come out of order and one of them twice. They all refer to the pool as it is
  // before the command, so 3 means café whether or not 1 goes first; the report is sorted and
  // names each quote once. b and d then move up from 2 and 4 to 1 and 2.
  const Outcome o = tool({"remove", "3", "1", "3"});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out,
            "removed 1  a\nremoved 3  café\n2 later quotes move up: see bbsquote-tool list\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(listed(), (std::vector<std::string>{"b", "d"}));
  const Outcome missing = tool({"remove", "3"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "bbsquote-tool: no quote 3 in Quote.dat (it holds 2)\n");
  // The last quote has none after it, so the line about later quotes moving up is absent.
  const Outcome last = tool({"remove", "2"});
  EXPECT_EQ(last.out, "removed 2  d\n");
  const Outcome emptied = tool({"remove", "1"});
  EXPECT_EQ(emptied.exit_status, 0);
  EXPECT_EQ(emptied.out, "removed 1  b\n");
  EXPECT_EQ(emptied.err,
            "bbsquote-tool: warning: the pool is empty now: bbsquote shows its failure screen (and "
            "deletes the empty Quote.dat) until a quote is added\n");
  write_file(dir / "Quote.dat", std::string(100, 'x'));
  EXPECT_EQ(tool({"add", "x"}).exit_status, 1);  // not whole records: left alone
  // 100 bytes are one record and 36 bytes more. An add would have to put its record after that
  // rest and so shift it against the grid of 64, so the command refuses and the file keeps its
  // size.
  EXPECT_EQ(std::filesystem::file_size(dir / "Quote.dat"), 100u);
}

// Runs a table of commands against one board and compares the status and the whole error text of
// each. A warning leaves the status at 0; a refusal gives 1, or 2 when the command line itself is
// wrong.
TEST_F(Tool, WarningsAndRefusalsThatSaveAMistake) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The order of the rows is part of the test. The add before init draws the warning that there is
  // no Quote.ctl, init then makes the file, and the same kind of add afterwards must be silent. No
  // directory TEXT exists yet, which is what init warns of.
  const Case cases[] = {
      {{"add", ""},
       1,
       "bbsquote-tool: argument 1: no quote, only blanks\nbbsquote-tool: nothing was written: 1 "
       "problem\n"},
      {{"add", "fine", " \t "},
       1,
       "bbsquote-tool: argument 2: no quote, only blanks\nbbsquote-tool: nothing was written: 1 "
       "problem\n"},
      {{"add", "no board"},
       0,
       "bbsquote-tool: warning: there is no Quote.ctl here, so this is not a board yet "
       "(bbsquote-tool init makes one)\n"},
      {{"init", "--first", "a", "--last", "b", "--location", "c", "--type", "A", "--output",
        "C:\\TEXT\\W.ANS"},
       0,
       "bbsquote-tool: warning: directory TEXT of the bulletin does not exist: make it before "
       "bbsquote runs\n"},
      {{"add", "on a board"}, 0, ""},
      {{"preview", "W.ANS", "--quote", "1"},
       2,
       "bbsquote-tool: FILE excludes --quote\nbbsquote-tool: Run with --help for more "
       "information.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome o = tool(c.args);
    EXPECT_EQ(o.exit_status, c.status);
    EXPECT_EQ(o.err, c.err);
  }
  // Of the adds, the two with text were stored and the two with blanks were not. In the refused
  // row the quote "fine" stood beside a blank one, and it is absent as well.
  EXPECT_EQ(listed(), (std::vector<std::string>{"no board", "on a board"}));
  // The stored path says TEXT and the directory is made as text, so the verdict below must name
  // text/W.ANS. One quote is removed first because check words its verdict differently for a pool
  // of one.
  std::filesystem::create_directory(dir / "text");
  EXPECT_EQ(tool({"remove", "2"}).exit_status, 0);
  EXPECT_TRUE(tool({"check"}).out.ends_with(
      "bbsquote would write a bulletin with the one quote to text/W.ANS.\n"));
}

// Status 2 is kept for a command line that cannot be understood, 1 for a command that was
// understood and failed. The missing directory at the end is on the side of 1: -C was used
// correctly, but the directory is not there.
TEST_F(Tool, UsageErrorsExit2) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"list", "--bogus"}, {"init", "--first", "x"}, {"remove", "x"}}) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    const Outcome o = tool(args);
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_FALSE(o.err.empty());
  }
  EXPECT_EQ(tool({"--help"}).exit_status, 0);
  EXPECT_EQ(tool({"--version"}).out, "bbsquote-tool " BBSQUOTE_VERSION "\n");
  // An ESC sequence and U+009B, which is a control character too, in an argument the command does
  // not take. The error quotes the argument, so both must come out as visible text: \x1B and
  // U+009B. The ESC itself must not reach the terminal.
  const Outcome quoted = tool({"list", "\x1B[2J\xC2\x9B"});
  EXPECT_EQ(quoted.exit_status, 2);
  EXPECT_NE(quoted.err.find("\\x1B[2JU+009B"), std::string::npos) << quoted.err;
  EXPECT_EQ(quoted.err.find('\x1B'), std::string::npos);
  const Outcome elsewhere = tool({"-C", "nope", "list"});
  EXPECT_EQ(elsewhere.exit_status, 1);
  EXPECT_EQ(elsewhere.err, "bbsquote-tool: nope: No such file or directory\n");
}

// A misspelt command is answered with the nearest name if one is close, and otherwise with a
// pointer to help. The rows also try it behind a global option and as the argument of help, since
// the word is found by another route there.
TEST_F(Tool, AWrongCommandIsNamedAndANearOneSuggested) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"lst"}, "bbsquote-tool: unknown command \"lst\"; did you mean \"list\"?\n"},
      {{"-C", ".", "imprt", "x"},
       "bbsquote-tool: unknown command \"imprt\"; did you mean \"import\"?\n"},
      {{"help", "chekc"}, "bbsquote-tool: unknown command \"chekc\"; did you mean \"check\"?\n"},
      {{"frobnicate"},
       "bbsquote-tool: unknown command \"frobnicate\" (bbsquote-tool help lists the commands)\n"},
      {{"\x1B[2J"},
       "bbsquote-tool: unknown command \"\\x1B[2J\" (bbsquote-tool help lists the commands)\n"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[0]);
    const Outcome o = tool(args);
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_EQ(o.err, message);
    // Standard output stays empty, so a script that reads it gets nothing it could take for a
    // result.
    EXPECT_EQ(o.out, "");
  }
}

// The same options are given before the command, after it, and in their long form. The working
// directory and the board named by -C are two different directories, so a command that overlooked
// the option would write into the wrong one and be found out.
TEST_F(Tool, GlobalOptionsGoBeforeOrAfterTheCommand) {
  TempDir board;
  Launch l;
  l.directory = dir.path();
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-C", board.path().string(), "add", "before"},
           {"add", "-C", board.path().string(), "after"},
           {"add", "--directory", board.path().string(), "--raw", "\xDB raw"}}) {
    // The Launch is used again for each command, so its argv is set afresh; otherwise the
    // arguments of the last round would still be in it.
    l.argv = {BBSQUOTE_TOOL};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    const Outcome o = testing::run_process(l);
    EXPECT_EQ(o.exit_status, 0) << o.err;
  }
  // The third quote was given with --raw, so the byte 0xDB is stored as it came. The list below
  // shows that same byte as the block character, as it converts from code page 437 to UTF-8.
  EXPECT_EQ(read_file(board / "Quote.dat"), quote_records({"before", "after", "\xDB raw"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  l.argv = {BBSQUOTE_TOOL, "list", "-C", board.path().string()};
  EXPECT_EQ(testing::run_process(l).out, "1  before\n2  after\n3  █ raw\n");
}

// The help command and the --help option must print the same text, for the program and for single
// commands. Global options may stand before help too.
TEST_F(Tool, HelpCommandPrintsWhatHelpOptionPrints) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"help"}, {"--help"}},
      {{"help", "import"}, {"import", "--help"}},
      {{"help", "preview"}, {"preview", "-h"}},
      {{"-C", ".", "help", "list"}, {"list", "--help"}},
  };
  for (const auto& [help, option] : cases) {
    SCOPED_TRACE(help.back());
    const Outcome a = tool(help);
    const Outcome b = tool(option);
    EXPECT_EQ(a.exit_status, 0);
    EXPECT_EQ(b.exit_status, 0);
    EXPECT_EQ(a.out, b.out);
    // Equality alone would be satisfied by two empty outputs, so the text must also hold a usage
    // line.
    EXPECT_NE(a.out.find("Usage: bbsquote-tool"), std::string::npos) << a.out;
  }
  EXPECT_NE(tool({"help"}).out.find("Remove quotes by number"), std::string::npos);
}

// Gathers failures of different origin, from the parser of the command line to a pool that does
// not exist, and checks each line of the error output and not just the first. A message of several
// lines must repeat the prefix on each.
TEST_F(Tool, EveryMessageStartsWithTheProgramsName) {
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"list", "--bogus"},
                                                                {"init", "--first", "x"},
                                                                {"remove", "x"},
                                                                {"list", "extra"},
                                                                {"preview", "--quote", "0"},
                                                                {"remove", "1"}}) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const Outcome o = tool(args);
    EXPECT_NE(o.exit_status, 0);
    // Without this a silent failure would pass, as the loop below would have no line to look at.
    ASSERT_FALSE(o.err.empty());
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.starts_with("bbsquote-tool: ")) << line;
    }
  }
}

// The whole report of a healthy board, compared word for word. The sizes follow from the records:
// one control record of 118 bytes, and two quotes of 64 bytes make 128.
TEST_F(Tool, CheckAWorkingBoard) {
  init_board();
  ASSERT_EQ(tool({"add", "a", "b"}).exit_status, 0);
  // Two lines of earlier failures. They are reported as a note and leave the status at 0, as they
  // say nothing about what the next run would do.
  write_file(dir / "error.dat", "ERROR Can Not Find Quote.dat\r\nERROR Can Not Find Quote.ctl\r\n");
  const Outcome o = tool({"check"});
  EXPECT_EQ(o.exit_status, 0) << o.out;
  EXPECT_EQ(
      o.out,
      "ok    Quote.ctl: 118 bytes\n"
      "ok    Quote.dat: 128 bytes\n"
      "ok    pool of 2 quotes\n"
      "ok    bulletin C:\\WELCOME4.ANS -> WELCOME4.ANS\n"
      "note  error.dat holds 2 lines of failed runs: bbsquote-tool log shows them, log --clear "
      "empties the file\n"
      "bbsquote would write a bulletin with one of 2 quotes to WELCOME4.ANS.\n");
}

// No systemd runs the tests, or none that knows the unit: check says so and goes on.
TEST_F(Tool, CheckInAUnitsSandboxWhereSystemctlCannotShowIt) {
  init_board("W.ANS");
  ASSERT_EQ(tool({"add", "a"}).exit_status, 0);
  // The report without --unit is the reference. With the unit there must be one line more in front
  // of it, and the rest must be the same to the byte.
  const Outcome plain = tool({"check"});
  const Outcome o = tool({"check", "--unit", "bbsquote-test-none@.service"});
  EXPECT_EQ(o.exit_status, 0) << o.out << o.err;
  // Cuts off the first line with its line end. If there were no line end at all, npos + 1 wraps
  // round to 0 and the line is empty, so the checks that follow fail rather than pass.
  const std::string first = o.out.substr(0, o.out.find('\n') + 1);
  EXPECT_TRUE(first.starts_with("note  ")) << first;
  EXPECT_NE(first.find(" bbsquote-test-none@"), std::string::npos) << first;
  EXPECT_TRUE(first.ends_with(": checked without its sandbox\n")) << first;
  EXPECT_EQ(o.out.substr(first.size()), plain.out);
}

TEST_F(Tool, InitWarnsOnceOfABulletinOutsideTheBoard) {
  if (!std::filesystem::exists("/usr/bin/systemctl") && !std::filesystem::exists("/bin/systemctl"))
    GTEST_SKIP() << "no systemctl: no service to warn of";
  TempDir outside;
  // The warning names the directory by its real path. The temporary directory may be reached
  // through a link, so the expected text has to be resolved in the same way.
  const std::string where = std::filesystem::canonical(outside.path()).string();
  // Each call writes Quote.ctl again, so it needs --force from the second time on. The output path
  // is the one thing that changes between the calls.
  const auto init = [&](const std::string& output) {
    return tool({"init", "--force", "--first", "a", "--last", "b", "--location", "c", "--type", "A",
                 "--output", output});
  };
  const Outcome o = init(outside.path().string() + "/W.ANS");
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_TRUE(o.err.starts_with("bbsquote-tool: warning: the bulletin's directory " + where +
                                " is outside the board: "))
      << o.err;
  EXPECT_NE(o.err.find("ReadWritePaths=" + where + " with `systemctl edit bbsquote@"),
            std::string::npos)
      << o.err;
  // One line end means one warning: a bulletin outside the board must not draw a second message
  // about the same directory.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  // With this directory missing, the path C:\TEXT\W.ANS would be warned of for another reason, and
  // the expectation of no output would fail.
  std::filesystem::create_directory(dir / "TEXT");
  // Three spellings of a place inside the board: a bare name, a DOS path and an absolute path. The
  // last must fit the output field of 40 bytes, so it depends on the temporary directory having a
  // short path.
  for (const std::string& inside :
       std::vector<std::string>{"W.ANS", "C:\\TEXT\\W.ANS", dir.path().string() + "/W.ANS"}) {
    EXPECT_EQ(init(inside).err, "") << inside;
  }
}

// check's verdict, and the words of run's failure on the same board: what failed and what to
// do about it.
TEST_F(Tool, CheckAndRunReportTheRealCause) {
  // One way for a board to be broken. The function lays out the files in an empty directory; cause
  // and ending together must be the last lines of check's report, and run_error is the whole line
  // that run prints after the program's name.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> board;
    std::string cause;
    std::string ending;
    std::string run_error;  // run's line on standard error
  };
  const auto control = [](std::string_view output) {
    return testing::control_record("a", "", "", 'A', output);
  };
  // The screen knows only two messages. Whatever is wrong beyond the control file, such as too
  // large a pool or a missing output directory, is shown as the one about Quote.dat, so several
  // cases share this ending while their causes differ.
  const std::string screen_dat =
      "bbsquote would show \"ERROR Can Not Find Quote.dat\", log it in error.dat and write no "
      "bulletin.\n";
  const Case cases[] = {
      {"no control file", [](const TempDir&) {},
       "FAIL  Quote.ctl is missing: bbsquote-tool init makes it\n",
       "bbsquote would show \"ERROR Can Not Find Quote.ctl\", log it in error.dat and write no "
       "bulletin.\n",
       "Quote.ctl is missing: bbsquote-tool init makes it"},
      {"empty quote file",
       [&](const TempDir& d) {
         write_file(d / "Quote.ctl", control("0"));
         // Check finds the empty file and says so. Run speaks of a missing file for the same
         // board, because the generator's run deletes an empty Quote.dat.
         write_file(d / "Quote.dat", "");
       },
       "FAIL  Quote.dat is empty (the generator would delete it): bbsquote-tool import or add "
       "fills it\n",
       screen_dat, "Quote.dat is missing: bbsquote-tool import or add fills it"},
      {"no quote file and a directory for the log",
       [&](const TempDir& d) {
         write_file(d / "Quote.ctl", control("0"));
         // A directory in the log's place makes the failure itself impossible to record. Both
         // commands must then report two things: the missing pool and the log that could not take
         // its line.
         std::filesystem::create_directory(d / "error.dat");
       },
       "FAIL  Quote.dat is missing: bbsquote-tool import or add fills it\n",
       "bbsquote would show \"ERROR Can Not Find Quote.dat\", then stop with a one-line diagnostic "
       "(error.dat: Is a directory) and write no bulletin.\n",
       "Quote.dat is missing: bbsquote-tool import or add fills it (and error.dat has no line of "
       "it: error.dat: Is a directory)"},
      {"directory for the control file",
       [](const TempDir& d) { std::filesystem::create_directory(d / "Quote.ctl"); },
       "FAIL  Quote.ctl: Is a directory: put the file itself there (bbsquote-tool init makes it)\n",
       "bbsquote would stop with a one-line diagnostic and write no bulletin.\n",
       "Quote.ctl: Is a directory: put the file itself there (bbsquote-tool init makes it)"},
      {"pool overflow",
       [&](const TempDir& d) {
         write_file(d / "Quote.ctl", control("0"));
         // 2,097,120 bytes are 32767 whole records and 32 bytes, one byte more than the largest
         // size allowed. The half record counts as quote 32768.
         write_file(d / "Quote.dat", std::string(2'097'120, ' '));
       },
       "FAIL  Quote.dat holds more than 32767 quotes (it must be at most 2097119 bytes): take "
       "quotes out with bbsquote-tool remove\n",
       screen_dat,
       "Quote.dat holds more than 32767 quotes (it must be at most 2097119 bytes): take quotes "
       "out with bbsquote-tool remove"},
      {"missing directory",
       [&](const TempDir& d) {
         write_file(d / "Quote.ctl", control("C:\\NOPE\\W.ANS"));
         write_file(d / "Quote.dat", std::string(64, 'q'));
       },
       "FAIL  directory NOPE does not exist: make it (mkdir NOPE), or name another in the output "
       "path\n",
       screen_dat,
       "directory NOPE does not exist: make it (mkdir NOPE), or name another in the output "
       "path"},
      {"control byte in the path",
       [&](const TempDir& d) {
         // The escape ends at the full stop, so the path holds the single byte 0x07. The messages
         // must show it as the four visible characters \x07.
         write_file(d / "Quote.ctl", control("W\x07.ANS"));
         write_file(d / "Quote.dat", std::string(64, 'q'));
       },
       "FAIL  output path refused: W\\x07.ANS: Invalid path (control character): name another "
       "file in the output path (bbsquote-tool init --force --output PATH)\n",
       screen_dat, "W\\x07.ANS: Invalid path (control character)"},
      {"directory as the output",
       [&](const TempDir& d) {
         write_file(d / "Quote.ctl", control("out"));
         write_file(d / "Quote.dat", std::string(64, 'q'));
         // The name out exists, but as a directory. The output path is acceptable as text and
         // fails only when the board is looked at.
         std::filesystem::create_directory(d / "out");
       },
       "FAIL  out: Is a directory: name another file in the output path (bbsquote-tool init "
       "--force --output PATH)\n",
       screen_dat,
       "out: Is a directory: name another file in the output path (bbsquote-tool init --force "
       "--output PATH)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir board;
    c.board(board);
    // Check comes before run because run changes the board: it adds a line to error.dat and may
    // delete an empty Quote.dat. After it, check would see another board. Check is also started
    // elsewhere with -C, so its messages must not depend on the working directory.
    const Outcome o = testing::run_process(
        launch_in(dir.path(), {BBSQUOTE_TOOL, "-C", board.path().string(), "check"}));
    EXPECT_EQ(o.exit_status, 1);
    // Just the end of the report is compared. The lines before it, on the parts of the board that
    // are in order, differ from case to case.
    EXPECT_TRUE(o.out.ends_with(c.cause + c.ending)) << o.out;
    const Outcome ran = testing::run_process(launch_in(board.path(), {BBSQUOTE_TOOL, "run"}));
    EXPECT_EQ(ran.exit_status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "bbsquote-tool: " + c.run_error + "\n");
  }
}

// A bulletin's directory on a full or a read-only file system: check fails naming it, as run
// does, in the same words.
TEST_F(Tool, CheckAndRunNameAFullOrReadOnlyFileSystem) {
  // The messages name the file system by its real path, so the temporary directory is resolved
  // first.
  const std::string full_at = std::filesystem::canonical(dir.path()).string() + "/FULL";
  struct Case {
    const char* what;
    unsigned long flags;  // of the mount
    std::string words;    // in check's FAIL line and run's error
  };
  const Case cases[] = {
      {"full", 0,
       "no space left on the file system of " + full_at +
           ": remove files there or make it larger; df -h " + full_at + " shows it"},
      {"read-only", MS_RDONLY,
       "FULL/W.ANS: Read-only file system: its file system is mounted read-only"},
  };
  write_file(dir / "Quote.ctl", testing::control_record("a", "b", "c", 'B', "C:\\FULL\\W.ANS"));
  // With a single quote, nothing about the run is left to chance, and the file system under the
  // bulletin is the sole thing wrong with this board.
  write_file(dir / "Quote.dat", quote_records({"only one"}));
  std::filesystem::create_directory(dir / "FULL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const auto mounted = testing::mount_tmpfs(dir / "FULL", "16k", why);
    // Mounting needs rights that the tests may not have. The reason is handed back in why and
    // becomes the text of the skip, which ends the test for both cases.
    if (!mounted) GTEST_SKIP() << why;
    {
      // The file is created in both cases, so this has to come before the remount: on a read-only
      // file system it could not be made. The braces close it before the tool looks at the
      // directory.
      std::ofstream filler(dir / "FULL" / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      // Writes blocks of 4096 bytes until the stream fails. The file system was made with 16k, so
      // at most four blocks fit and the loop ends soon. For the read-only case the first condition
      // is false and nothing is written.
      while (c.flags == 0 && filler.write(block.data(), std::streamsize{4096})) {
      }
    }
    if (c.flags != 0) {
      // The file system is mounted writable and then changed in place by MS_REMOUNT, which keeps
      // what is in it and only adds the flag.
      ASSERT_EQ(::mount("tmpfs", (dir / "FULL").c_str(), "tmpfs", MS_REMOUNT | c.flags, nullptr), 0)
          << std::strerror(errno);
    }
    const Outcome checked = tool({"check"});
    EXPECT_EQ(checked.exit_status, 1);
    // The line end in front ties FAIL to the start of a line, so the words cannot be found in the
    // middle of another message.
    EXPECT_NE(checked.out.find("\nFAIL  " + c.words), std::string::npos) << checked.out;
    const Outcome ran = tool({"run"});
    EXPECT_EQ(ran.exit_status, 1);
    EXPECT_TRUE(ran.err.starts_with("bbsquote-tool: " + c.words)) << ran.err;
  }
}

// run is the generator's run: the same bulletin and the same log line, then one line that says
// what it did and an exit status that says whether it wrote.
TEST_F(Tool, RunWritesWhatTheGeneratorWritesAndSaysSo) {
  write_file(dir / "Quote.ctl", testing::control_record("a", "b", "c", 'B', "0"));
  // One quote in the pool makes the choice certain, so two separate runs must give the same bytes.
  // With more quotes the comparison with the generator's bulletin would fail at random.
  write_file(dir / "Quote.dat", quote_records({"only one"}));
  ASSERT_EQ(testing::run_process(launch_in(dir.path(), {BBSQUOTE_BINARY})).exit_status, 0);
  const std::string generated = read_file(dir / "WELCOME4.ANS");
  // The generator's bulletin is taken away, so what is read back afterwards must have been written
  // by the tool.
  std::filesystem::remove(dir / "WELCOME4.ANS");
  const Outcome o = tool({"run"});
  EXPECT_EQ(o.exit_status, 0);
  const std::string here = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(o.out, "wrote " + here + "/WELCOME4.ANS: quote 1 of 1\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(read_file(dir / "WELCOME4.ANS"), generated);

  std::filesystem::remove(dir / "Quote.dat");
  // The generator ends with status 0 even when it finds no pool and has only logged the failure.
  // The tool's run of the same board ends with 1, which is the difference the test is about. Each
  // leaves its own line in error.dat, hence the same line twice.
  ASSERT_EQ(testing::run_process(launch_in(dir.path(), {BBSQUOTE_BINARY})).exit_status, 0);
  const Outcome failed = tool({"run"});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(read_file(dir / "error.dat"),
            "ERROR Can Not Find Quote.dat\r\nERROR Can Not Find Quote.dat\r\n");

  // On a terminal, no screen: the line alone.
  Launch l = launch_in(dir.path(), {BBSQUOTE_TOOL, "run"});
  l.terminal = true;
  const Outcome on_terminal = testing::run_process(l);
  EXPECT_EQ(on_terminal.exit_status, 1);
  // An ESC would be the sign of a screen drawn on the terminal. None may be there, although a
  // terminal is just what the tool is given in this run.
  EXPECT_EQ(on_terminal.terminal.find('\x1b'), std::string::npos) << on_terminal.terminal;
  EXPECT_NE(on_terminal.terminal.find("bbsquote-tool: Quote.dat is missing"), std::string::npos)
      << on_terminal.terminal;
}

// A line to the journal carries its priority; JOURNAL_STREAM is inherited, so each stream is
// asked whether it is the one the variable names.
TEST_F(Tool, RunMarksItsLinePriorityWhereTheStreamIsTheJournal) {
  write_file(dir / "Quote.ctl", testing::control_record("a", "b", "c", 'B', "0"));
  const std::string here = std::filesystem::canonical(dir.path()).string();
  const std::string wrote = "wrote " + here + "/WELCOME4.ANS: quote 1 of 1\n";
  const std::string missing =
      "bbsquote-tool: Quote.dat is missing: bbsquote-tool import or add fills it\n";
  struct Case {
    const char* what;
    const char* journal;  // the descriptor JOURNAL_STREAM names, or none
    bool quotes;          // the board has its Quote.dat
    std::string out, err;
  };
  // <6> and <3> are the syslog levels for information and for errors, as systemd reads them at the
  // start of a line. The mark is expected where the variable names the very stream the line goes
  // to; when it names the other stream, the line stays plain.
  const Case cases[] = {
      {"success to a pipe", nullptr, true, wrote, ""},
      {"success to the journal", "1", true, "<6>" + wrote, ""},
      {"success, the journal another stream", "2", true, wrote, ""},
      {"failure to a pipe", nullptr, false, "", missing},
      {"failure to the journal", "2", false, "", "<3>" + missing},
      {"failure, the journal another stream", "1", false, "", missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.quotes) {
      write_file(dir / "Quote.dat", quote_records({"only one"}));
    } else {
      std::filesystem::remove(dir / "Quote.dat");
    }
    // With exec the tool takes the shell's place and keeps its process and descriptors, so the
    // streams are the same ones that were measured for the variable.
    std::string command = "exec " + testing::shell_command(BBSQUOTE_TOOL) + " run";
    if (c.journal) {
      // JOURNAL_STREAM holds the device and inode of a stream, which is what %d:%i prints. Inside
      // the parentheses standard output is the pipe of the substitution, so the path goes through
      // /proc/$$, the outer shell, whose descriptors the tool will inherit.
      command = std::string("JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/") + c.journal + ") " +
                command;
    }
    const Outcome o = testing::run_process(launch_in(dir.path(), {"/bin/sh", "-c", command}));
    EXPECT_EQ(o.exit_status, c.quotes ? 0 : 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST_F(Tool, CheckWarnsOfWhatARunWouldNotDoAsAsked) {
  // A change made to a healthy board, and the line check must then print. The word warn or note is
  // part of the expected text, so the severity is tested with it.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> board;  // on a board made by init with TEXT\\W.ANS
    std::string warning;
    bool as_root = false;  // the warning only a run as root deserves
  };
  const Case cases[] = {
      {"a link as the bulletin that others could have placed",
       [](const TempDir& d) {
         std::filesystem::create_symlink("/etc/nologin", d / "TEXT/W.ANS");
         ::chmod((d / "TEXT").c_str(), 0777);
       },
       "warn  TEXT/W.ANS is a symbolic link: each run replaces the link with a file; name the "
       "file itself in the output path\n"},
      {"the user's own link as the bulletin, to a file elsewhere",
       [](const TempDir& d) {
         std::filesystem::create_directory(d / "OUT");
         write_file(d / "OUT/W.ANS", "old");
         // The target of the link is relative to the directory that holds the link, TEXT, so it
         // climbs out of it first. The report must give the file as seen from the board,
         // OUT/W.ANS.
         std::filesystem::create_symlink("../OUT/W.ANS", d / "TEXT/W.ANS");
       },
       "note  TEXT/W.ANS is a symbolic link of your own: each run replaces the file it leads to, "
       "OUT/W.ANS, in the directory OUT (a service's sandbox must let it write there: "
       "ReadWritePaths=)\n"},
      {"two spellings, none exact",
       [](const TempDir& d) {
         // After the rename no file has the exact spelling Quote.dat. Upper case comes before
         // lower case in byte order, Q being 0x51 and q 0x71, so QUOTE.DAT is the one chosen.
         std::filesystem::rename(d / "Quote.dat", d / "quote.dat");
         std::filesystem::copy_file(d / "quote.dat", d / "QUOTE.DAT");
       },
       "warn  2 spellings of Quote.dat: QUOTE.DAT quote.dat; bbsquote takes QUOTE.DAT, the first "
       "in byte order\n"},
      {"a linked log",
       [](const TempDir& d) {
         write_file(d / "other", "");
         // The log is now a file with two names. Writing to it would change the file known as
         // other as well, which is why a run refuses it.
         std::filesystem::create_hard_link(d / "other", d / "error.dat");
       },
       "warn  error.dat: Has other names (hard links): a failed run would not write it and end "
       "in a diagnostic\n"},
      {"a control file others can write",
       [](const TempDir& d) { ::chmod((d / "Quote.ctl").c_str(), 0666); },
       "warn  Quote.ctl (or the directory holding it) can be changed by users other than root, "
       "who then decide where a run as root writes: run bbsquote as the board's own user\n",
       true},
      {"an output directory others can write",
       [](const TempDir& d) { ::chmod((d / "TEXT").c_str(), 01777); },
       "warn  directory TEXT can be written by users other than root: run bbsquote as the board's "
       "own user\n",
       true},
  };
  std::vector<std::string> not_run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Some warnings are given only to root. Those cases are set aside by name while the rest still
    // run, and the skip comes after the loop so that it cannot hide the others.
    if (c.as_root && ::geteuid() != 0) {
      not_run.emplace_back(c.what);
      continue;
    }
    TempDir board;
    Launch l;
    l.directory = board.path();
    l.argv = {BBSQUOTE_TOOL, "init", "--first", "a", "--last",   "b",
              "--location",  "c",    "--type",  "B", "--output", "C:\\TEXT\\W.ANS"};
    ASSERT_EQ(testing::run_process(l).exit_status, 0);
    l.argv = {BBSQUOTE_TOOL, "add", "q"};
    ASSERT_EQ(testing::run_process(l).exit_status, 0);
    std::filesystem::create_directory(board / "TEXT");
    l.argv = {BBSQUOTE_TOOL, "check"};
    // The board must be free of warnings before it is changed. Otherwise the warning found later
    // could come from the set-up and not from the change.
    EXPECT_EQ(testing::run_process(l).out.find("warn"), std::string::npos) << "before";
    c.board(board);
    const Outcome o = testing::run_process(l);
    // A warning does not fail the check: the status stays at 0.
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_NE(o.out.find(c.warning), std::string::npos) << o.out;
  }
  if (!not_run.empty()) GTEST_SKIP() << "cases for a run as root, not run: " << joined(not_run);
}

TEST_F(Tool, AFileSizeLimitFailsTheWriteAndLeavesNoTemporaryFile) {
  init_board();
  ASSERT_EQ(tool({"add", "first"}).exit_status, 0);
  Launch l = launch_in(dir.path(), {BBSQUOTE_TOOL, "add", "second", "third"});
  // The pool is 64 bytes and would grow to 192 with the two new quotes. A limit of 100 lets the
  // old size pass and cuts the new one off in the middle of the write.
  l.file_size_limit = 100;  // SIGXFSZ at its default, as `ulimit -f` leaves it
  const Outcome o = testing::run_process(l);
  // By default the signal for an exceeded limit ends a process. The tool must outlive it and
  // report the failed write itself, or its half-written temporary file would stay behind.
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_NE(o.err.find("File too large"), std::string::npos) << o.err;
  EXPECT_EQ(read_file(dir / "Quote.dat"), encode_quote_record("first"));
  // The directory holds what a board has anyway, and no name more. The old pool is whole because
  // the new one was never put in its place.
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"Quote.ctl", "Quote.dat", "bbsquote-tool.lock"}));
}

TEST_F(Tool, CheckExplainsAPartialLastRecord) {
  init_board();
  // 100 bytes are one record and 36 bytes, and 84 are one record and 20. A rest of half a record
  // or more counts as a quote, filled up to 64 with 28 bytes of 0x00; a smaller rest does not. In
  // a file of 20 bytes there is no whole record, so the 20 bytes and 44 of 0x00 are shown as
  // record 1.
  const std::pair<std::size_t, std::string> cases[] = {
      {100,
       "note  Quote.dat ends in a partial record of 36 bytes: quote 2 is those bytes and 28 "
       "bytes 0x00\n"},
      {84, "note  Quote.dat ends in a partial record of 20 bytes: those bytes are never shown\n"},
      {20,
       "note  Quote.dat ends in a partial record of 20 bytes: every run shows record 1, the "
       "file's 20 bytes and 44 bytes 0x00\n"},
  };
  for (const auto& [size, note] : cases) {
    SCOPED_TRACE(size);
    write_file(dir / "Quote.dat", std::string(size, 'q'));
    const Outcome o = tool({"check"});
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_NE(o.out.find(note), std::string::npos) << o.out;
  }
}

}  // namespace
}  // namespace bbsquote

namespace bbsquote {
namespace {

// The bundled board is what the tool makes from its plain-text source.
TEST_F(Tool, ExampleBoardIsTheToolsOwnOutput) {
  // The arguments must be those the bundled Quote.ctl was made with. Whoever changes quotes.txt,
  // these arguments or either record format has to make the bundled files anew, or the comparison
  // below fails.
  ASSERT_EQ(tool({"init", "--first", "Rosa", "--last", "Quillfeather", "--location",
                  "The Dusty Modem", "--type", "B", "--output", "0"})
                .exit_status,
            0);
  const Outcome o = tool({"import", BBSQUOTE_EXAMPLES "/board/quotes.txt"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_TRUE(testing::same_bytes(read_file(BBSQUOTE_EXAMPLES "/board/Quote.ctl"),
                                  read_file(dir / "Quote.ctl")));
  EXPECT_TRUE(testing::same_bytes(read_file(BBSQUOTE_EXAMPLES "/board/Quote.dat"),
                                  read_file(dir / "Quote.dat")));
}

}  // namespace
}  // namespace bbsquote

namespace bbsquote {
namespace {

// Reads a number with its highest byte first, as PNG stores width and height. The tests that call
// it are compiled only when PNG support is in the build, hence maybe_unused. It holds four bytes;
// in a longer string the first ones would be shifted out.
[[maybe_unused]] std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t v = 0;
  // The cast keeps a byte of 0x80 or more from being extended with its sign, which would set the
  // upper 24 bits. The bytes 00 00 02 80 give 2 × 256 + 128 = 640.
  for (const char c : bytes) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

// Preview builds a bulletin from the board and turns its codes into what a caller would see. The
// board is of type B, so the codes at stake are @CLS@ and @PAUSE@, and no at sign may be left in
// the output; the quotes themselves hold none.
TEST_F(Tool, PreviewComposesWithoutTouchingTheBoard) {
  init_board("out.ans");
  ASSERT_EQ(tool({"add", "first", "the second, Café"}).exit_status, 0);
  const Outcome o = tool({"preview", "--quote", "2"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("\x1B[2J\x1B[H\x1B[?7h"));  // @CLS@ clears, then the art
  EXPECT_NE(o.out.find("Quote Number: 2\r\n"), std::string::npos);
  EXPECT_NE(o.out.find("\x1B[0;32m the second, Café\r\n"), std::string::npos);
  EXPECT_TRUE(o.out.ends_with("Hit <Enter> To Continue...\x1B[0m\n"));  // pause and clear dropped
  EXPECT_EQ(o.out.find('@'), std::string::npos);
  // A run would have left out.ans here. Preview leaves the directory as the add left it, the lock
  // file included.
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"Quote.ctl", "Quote.dat", "bbsquote-tool.lock"}));

  // The pool holds two quotes, so the number is well formed but names nothing. That is a failure
  // with status 1 and not a usage error.
  EXPECT_EQ(tool({"preview", "--quote", "3"}).exit_status, 1);
  const Outcome random = tool({"preview"});
  EXPECT_EQ(random.exit_status, 0);
  EXPECT_NE(random.out.find("Quote Number: "), std::string::npos);
}

// A bulletin given as a file is played as it stands, so here the codes are the bytes 0x0C and 0x01
// of types A and C. Neither byte may reach the terminal.
TEST_F(Tool, PreviewOfAFileActsOnItsCodes) {
  const std::string bulletin =
      compose_bulletin(5, "q", "n", "l", "\x0C", "\x01") + "\r\n";  // type A or C
  write_file(dir / "W.ANS", bulletin);
  const Outcome plain = tool({"preview", "W.ANS"});
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_TRUE(plain.out.starts_with("\x1B[2J\x1B[H\x1B[?7h"));
  // Without --pause nothing waits for a key, and the clear after the pause is left out too.
  // Otherwise the whole bulletin would vanish as soon as it was drawn.
  EXPECT_TRUE(plain.out.ends_with("Continue...\r\n\x1B[0m\n"));
  EXPECT_EQ(plain.out.find('\x0C'), std::string::npos);
  EXPECT_EQ(plain.out.find('\x01'), std::string::npos);

  // The line end on standard input is the key pressed at the pause. This time the clear does
  // happen, and the remaining CR and LF follow it.
  const Outcome paused = tool({"preview", "--pause", "W.ANS"}, "\n");
  EXPECT_EQ(paused.exit_status, 0);
  EXPECT_TRUE(
      paused.out.ends_with("Continue...\x1B[2J\x1B[H\r\n\x1B[0m\n"));  // cleared after the key
}

#ifdef BBSQUOTE_HAVE_PNG
TEST_F(Tool, PreviewRendersAPng) {
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  const Outcome o = tool({"preview", "--png", "out.png"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  const std::string png = read_file(dir / "out.png");
  // Width and height end at byte 24, so a shorter file is stopped here before the substr calls
  // below.
  ASSERT_GT(png.size(), 24u);
  // A PNG starts with the byte 0x89 and these three letters. After the signature of eight bytes
  // and the length and name of the first chunk, the width stands at byte 16 and the height at byte
  // 20.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // 640 points are 80 columns of 8. The height is 22 rows of 16 points, 352 in all, as a bulletin
  // uses no more rows than that.
  EXPECT_EQ(big_endian(png.substr(16, 4)), 640u);
  EXPECT_EQ(big_endian(png.substr(20, 4)), 16u * 22);

  std::string noise(5000, '\0');
  std::uint32_t x = 12345;
  // A simple generator with a fixed start, so the noise is the same in each run and a failure can
  // be repeated. The arithmetic is unsigned and wraps at 32 bits, and the top byte is taken
  // because the low bits of such a generator repeat quickly.
  for (auto& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  write_file(dir / "noise.bin", noise);
  for (const auto& args : {std::vector<std::string>{"preview", "noise.bin"},
                           std::vector<std::string>{"preview", "noise.bin", "--png", "n.png"}}) {
    const Outcome n = tool(args);
    EXPECT_EQ(n.signal, 0);
    // Whether noise is accepted as a bulletin is left open. What counts is that the tool ends by
    // itself, neither killed by a signal nor with another status.
    EXPECT_TRUE(n.exit_status == 0 || n.exit_status == 1) << n.exit_status;
  }
}

// A caller's screen has 25 rows, and the picture must not grow beyond them however far the text or
// a cursor move goes. The height of the picture, 16 points to a row, tells how many rows were
// drawn.
TEST_F(Tool, APngHasNoMoreRowsThanACallersScreen) {
  std::string lines_24, lines_30;
  // The first 24 lines go to one string and the other six to the second. The next line puts the 24
  // in front of the six, which makes the full 30.
  for (int i = 1; i <= 30; ++i) (i <= 24 ? lines_24 : lines_30) += "line\r\n";
  lines_30 = lines_24 + lines_30;
  std::string wrapping;  // each time a glyph in the last column, and one past it
  // The move goes 79 columns to the right, which from the left edge is the last column. The first
  // x is drawn there and the second has to go to the next row, so each round takes the cursor one
  // row down and thirty of them pass row 25.
  for (int i = 0; i < 30; ++i) wrapping += "\x1B[79Cxx";
  struct Case {
    const char* what;
    std::string ansi;
    std::uint32_t rows;
    bool cut;
  };
  // In the first two cases the B lands far below the screen and is cut, so the A leaves a picture
  // of one row. After 24 lines the cursor stands in row 25, but nothing is drawn there, so the
  // picture has 24 rows and no message is due.
  const Case cases[] = {
      {"a cursor move far down", "A\x1B[200000B", 1, true},
      {"a cursor move to a far row", "A\x1B[99999;1HB", 1, true},
      {"30 lines", lines_30, 25, true},
      {"24 lines", lines_24, 24, false},
      {"lines that wrap at the last column", wrapping, 25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "art.ans", c.ansi);
    // The picture of the case before is removed, so that a command that wrote nothing could not
    // pass with it.
    std::filesystem::remove(dir / "art.png");
    const Outcome o = tool({"preview", "art.ans", "--png", "art.png"});
    ASSERT_EQ(o.exit_status, 0) << o.err;
    EXPECT_EQ(o.err, c.cut ? "bbsquote-tool: the bulletin goes on below row 25: only the 25 rows "
                             "of a caller's screen are drawn\n"
                           : "");
    const std::string png = read_file(dir / "art.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(big_endian(png.substr(20, 4)), 16u * c.rows);
  }
}
#else
// In a build without PNG support the option must fail as a usage error, before any file is made,
// and the help has to say why it is missing.
TEST_F(Tool, PreviewHasNoPngOptionWithoutPng) {
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  EXPECT_EQ(tool({"preview", "--png", "out.png"}).exit_status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
  EXPECT_NE(tool({"preview", "--help"}).out.find("not part of this build"), std::string::npos);
}
#endif

}  // namespace
}  // namespace bbsquote

namespace bbsquote {
namespace {

// What a shell would run: for redirections the tests cannot make through pipes.
Outcome shell(const TempDir& dir, const std::string& command) {
  // The command is handed to sh as one string, so pipes, redirections and ulimit work in it, and
  // the caller is responsible for any quoting. The status that comes back is the shell's: in a
  // pipeline, that of the last command.
  return testing::run_process(launch_in(dir.path(), {"/bin/sh", "-c", command}));
}

// The tool as a word of a shell command line, behind the emulator in a cross build.
const std::string kTool = testing::shell_command(BBSQUOTE_TOOL);

// Sixteen threads each run one add of two quotes and one import of a third, all on the same board,
// which makes 16 × 3 = 48 quotes beside the first. Without a lock around reading and rewriting the
// pool, one command could write over what another had just added.
TEST_F(Tool, WritersAtTheSameMomentLoseNothing) {
  init_board("out.ans");
  ASSERT_EQ(tool({"add", "the first"}).exit_status, 0);
  constexpr int kWriters = 16;
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int w = 0; w < kWriters; ++w) {
    // The number is captured by value, as the loop goes on and changes its own variable while the
    // thread still runs. Failures are counted in an atomic and judged in the main thread after the
    // joins.
    writers.emplace_back([&, w] {
      const std::string a = "writer " + std::to_string(w) + " a";
      const std::string b = "writer " + std::to_string(w) + " b";
      if (tool({"add", a, b}).exit_status != 0) ++failed;
      if (tool({"import", "-"}, a + " again\n").exit_status != 0) ++failed;
    });
  }
  // The generator reads without a lock all the while, and always finds a whole pool.
  std::atomic<bool> done{false};
  std::atomic<int> bad_runs{0};
  std::thread reader([&] {
    while (!done) {
      const Outcome o = testing::run_process(launch_in(dir.path(), {BBSQUOTE_BINARY}));
      // A generator that finds no usable pool still ends with status 0 and leaves a line in
      // error.dat. So the file's existence is checked beside the status, or a torn pool would go
      // unnoticed.
      if (o.exit_status != 0 || std::filesystem::exists(dir / "error.dat")) {
        ++bad_runs;
      }
    }
  });
  for (auto& t : writers) t.join();
  // The flag is set after the writers have ended, so the reader has been at work for the whole
  // time they wrote. The reader is joined before its count is read.
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(bad_runs, 0);
  const std::vector<std::string> quotes = listed();
  EXPECT_EQ(quotes.size(), 3u * kWriters + 1);
  const std::set<std::string> distinct(quotes.begin(), quotes.end());
  // The count alone could hide a quote lost and another stored twice. As the texts all differ, the
  // set must have the same size as the list.
  EXPECT_EQ(distinct.size(), 3u * kWriters + 1);
  // Temporary files have names that begin with a full stop. None may be left once the last writer
  // is done.
  for (const auto& name : testing::names_in(dir.path())) {
    EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
  }
}

// Another process holds the board's lock: a command waits a bounded time, says once what it
// waits for, and gives up having written nothing; --wait sets how long.
TEST_F(Tool, AHeldLockIsWaitedForABoundedTimeThenRefused) {
  using namespace std::chrono_literals;
  init_board();
  ASSERT_EQ(tool({"add", "first"}).exit_status, 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "bbsquote-tool.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);  // whoever can open it can hold it
  // Held through a pointer so that the thread further down can let the lock go by destroying the
  // object. The lock file exists already, made by the first add.
  auto holder = std::make_unique<testing::RangeLock>(dir / "bbsquote-tool.lock");
  ASSERT_TRUE(holder->held());

  const Outcome o = tool({"add", "second"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_EQ(o.err,
            "bbsquote-tool: . is locked by another process; waiting up to 5 seconds (--wait "
            "SECONDS waits longer)\n"
            "bbsquote-tool: . is locked by another process; nothing was written\n");
  // The wait is announced as five seconds, and half a second less is accepted to allow for how the
  // time is measured. A command that gave up at once would fail here.
  EXPECT_GE(o.elapsed, 4500ms);
  EXPECT_EQ(read_file(dir / "Quote.dat"), encode_quote_record("first"));

  // Started from the parent directory, so the board has a name other than a full stop and the
  // message must use the name that was given. With a wait of 0 the notice about waiting is absent
  // and only the refusal is printed.
  Launch now = launch_in(dir.path().parent_path(), {BBSQUOTE_TOOL, "--wait", "0", "-C",
                                                    dir.path().filename().string(), "remove", "1"});
  const Outcome refused = testing::run_process(now);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err, "bbsquote-tool: " + dir.path().filename().string() +
                             " is locked by another process; nothing was written\n");

  // The lock is let go 1.5 seconds after this thread starts, well within the 20 seconds the next
  // command may wait. The command must announce its wait and then succeed, with its quote after
  // the first.
  std::thread release([&] {
    std::this_thread::sleep_for(1500ms);
    holder.reset();
  });
  const Outcome waited = tool({"add", "--wait", "20", "second"});
  release.join();
  EXPECT_EQ(waited.exit_status, 0) << waited.err;
  EXPECT_NE(waited.err.find("locked by another process; waiting up to 20 seconds"),
            std::string::npos)
      << waited.err;
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"first", "second"}));
  EXPECT_EQ(tool({"--wait", "-1", "add", "x"}).exit_status, 2);
}

// Where no lock can ever be had, a command says why at once instead of waiting.
TEST_F(Tool, ALockFileThatCannotBeLockedIsAnErrorAtOnce) {
  init_board();
  // What stands in the place of the lock file in each case. The link leads to Quote.dat, which
  // does not exist, so a tool that followed it and created its target would be caught by the check
  // at the end of the loop.
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"Is a directory", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"Is a symbolic link",
       [](const auto& p) { std::filesystem::create_symlink(p.parent_path() / "Quote.dat", p); }},
      {"Not a regular file", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0660), 0); }},
  };
  for (const auto& [cause, make] : cases) {
    SCOPED_TRACE(cause);
    const std::filesystem::path lock = dir / "bbsquote-tool.lock";
    // Takes away whatever the last case left, file or directory. For a link it is the link that is
    // removed and not what it names.
    std::filesystem::remove_all(lock);
    make(lock);
    const Outcome o = tool({"add", "a quote"});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, std::string("bbsquote-tool: bbsquote-tool.lock: ") + cause +
                         ", so the board's lock cannot be taken\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  }
}

// A file system that offers no flush of a directory (some network and FUSE ones answer EINVAL)
// keeps the change and the command succeeds; any other error of that flush says the change is
// made, so that nobody runs the command again.
TEST_F(Tool, ADirectoryFlushTheFileSystemDoesNotOfferIsNoFailure) {
#ifndef BBSQUOTE_FSYNC_SHIM
  GTEST_SKIP() << "no fsync shim in a cross build";
#else
  init_board();
  // Runs one add with a library loaded ahead of the others, to which the error for the flush of a
  // directory is given in the environment. Everything is set through env, so it holds for the tool
  // and not for the test program. The ASan option stops its runtime from complaining that another
  // library comes first.
  auto add = [&](int error, const std::string& quote) {
    Launch l = launch_in(dir.path(),
                         {"/usr/bin/env", std::string("LD_PRELOAD=") + BBSQUOTE_FSYNC_SHIM,
                          "BBSQUOTE_DIR_FSYNC_ERRNO=" + std::to_string(error),
                          "ASAN_OPTIONS=verify_asan_link_order=0", BBSQUOTE_TOOL, "add", quote});
    return testing::run_process(l);
  };
  // These two errors mean that the flush is not offered, so the command is silent and succeeds.
  // EIO below means that it was tried and failed.
  for (const int error : {EINVAL, ENOTSUP}) {
    const Outcome o = add(error, "flushed " + std::to_string(error));
    EXPECT_EQ(o.exit_status, 0) << o.err;
    EXPECT_EQ(o.err, "");
  }
  const Outcome o = add(EIO, "not yet on disk");
  EXPECT_EQ(o.exit_status, 1);
  // The change is made: said so, in the command's words, so that no one adds the quote twice.
  EXPECT_EQ(o.err,
            "bbsquote-tool: the quote is in Quote.dat, but the directory . could not be flushed "
            "to disk: Input/output error\n");
  // All three quotes are in the file, the one whose command ended with 1 among them. A caller that
  // took this status as nothing done and tried again would store the quote twice.
  EXPECT_EQ(read_file(dir / "Quote.dat"),
            quote_records({"flushed " + std::to_string(EINVAL),
                           "flushed " + std::to_string(ENOTSUP), "not yet on disk"}));
#endif
}

// On a board on FUSE, check says that the lock may not reach other machines.
TEST_F(Tool, CheckNamesAFileSystemWhoseLocksMayStayOnThisMachine) {
  init_board();
  ASSERT_EQ(tool({"add", "q"}).exit_status, 0);
  // The same board is checked directly first. If the warning were given for any directory at all,
  // finding it on the mount would prove nothing.
  EXPECT_EQ(tool({"check"}).out.find("other machines"), std::string::npos);  // a local disk
  TempDir mount;
  const auto mounted = testing::bind_mount(dir.path(), mount.path());
  if (!mounted) GTEST_SKIP() << testing::bind_mount_missing();
  // The board is reached through the mount point here; the files are the same ones, but the file
  // system that answers is FUSE.
  const Outcome o = testing::run_process(launch_in(mount.path(), {BBSQUOTE_TOOL, "check"}));
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_NE(o.out.find("warn  the board is on a FUSE file system (fuse"), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("commands run on other machines are not kept out"), std::string::npos);
}

// One board directory under two FUSE mounts that pass locks on to the directory below, as two
// machines mount one share. bindfs holds each mount's locks as its own process's, so each mount
// stands for a machine only with one command at a time on it.
TEST_F(Tool, TwoMountsOfOneBoardTakeTurns) {
  init_board("NOPE\\W.ANS");  // every run fails, and logs a line
  TempDir first, second;
  const auto one = testing::bind_mount(dir.path(), first.path());
  if (!one) GTEST_SKIP() << testing::bind_mount_missing();
  const auto two = testing::bind_mount(dir.path(), second.path());
  ASSERT_TRUE(two);
  std::atomic<int> failed{0};
  auto node = [&](const std::filesystem::path& mount, const std::string& name) {
    // Each mount adds a hundred quotes, one command after another, while the other mount does the
    // same. A lock that did not reach through to the shared directory would let one rewrite drop
    // the other's quotes, and the list would be short of 200.
    for (int i = 0; i < 100; ++i) {
      Launch l = launch_in(mount, {BBSQUOTE_TOOL, "add", name + " " + std::to_string(i)});
      if (testing::run_process(l).exit_status != 0) ++failed;
    }
    // Sixteen failing runs on each mount give 32 lines. Each run counts as done with status 0
    // although it only logs, since that is how the generator ends.
    for (int i = 0; i < 16; ++i) {
      Launch run = launch_in(mount, {BBSQUOTE_BINARY});
      run.terminal = true;
      run.stdout_to_terminal = false;
      run.keyboard = testing::key_when_logged(mount / "error.dat");
      if (testing::run_process(run).exit_status != 0) ++failed;
    }
  };
  // Each thread gets a copy of the lambda, and both copies refer to the one counter, which is
  // atomic for that reason.
  std::thread a(node, first.path(), "node a"), b(node, second.path(), "node b");
  a.join();
  b.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(listed().size(), 200u);
  std::string lines;
  for (int i = 0; i < 32; ++i) lines += "ERROR Can Not Find Quote.dat\r\n";
  // The whole log is compared and not just its number of lines, so a line written into the middle
  // of another would show as well.
  EXPECT_EQ(read_file(dir / "error.dat"), lines);
}

#ifdef BBSQUOTE_HAVE_PNG
// The target of a picture is compared with the board's files by what it names and not by how it is
// spelt. Any other existing file may be replaced only if it is a PNG already.
TEST_F(Tool, PngIsNeverWrittenOverABoardFileOrAnotherKindOfFile) {
  init_board("C:\\ART\\W.ANS");
  std::filesystem::create_directory(dir / "art");
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  write_file(dir / "art" / "w.ans", "old bulletin");
  write_file(dir / "error.dat", "ERROR Can Not Find Quote.dat\r\n");
  write_file(dir / "notes.txt", "the operator's notes");
  std::filesystem::create_directory(dir / "sub");
  // The rows cover the exact name, another case, a way round through a directory, the bulletin
  // from the output path, and a file that has nothing to do with the board. QUOTE.CTL is refused
  // although only Quote.ctl exists.
  const std::pair<std::string, std::string> refused[] = {
      {"Quote.dat", "Quote.dat is the board's Quote.dat; a PNG is not written over it"},
      {"QUOTE.CTL", "QUOTE.CTL is the board's Quote.ctl; a PNG is not written over it"},
      {"sub/../error.dat",
       "sub/../error.dat is the board's error.dat; a PNG is not written over it"},
      {"art/w.ans", "art/w.ans is the board's bulletin; a PNG is not written over it"},
      {"notes.txt", "notes.txt exists and is not a PNG picture; it is not written over"},
  };
  std::map<std::string, std::string> before;
  for (const auto& name : {"Quote.ctl", "Quote.dat", "error.dat", "art/w.ans", "notes.txt"}) {
    before[name] = read_file(dir / name);
  }
  for (const auto& [target, message] : refused) {
    SCOPED_TRACE(target);
    const Outcome o = tool({"preview", "--png", target});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, "bbsquote-tool: " + message + "\n");
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(read_file(dir / name), bytes) << name;
  // On a file system that tells the cases apart, writing to QUOTE.CTL would have made a second
  // control file without touching the first, so its absence is checked on its own.
  EXPECT_FALSE(std::filesystem::exists(dir / "QUOTE.CTL"));

  // An older picture is replaced, through a temporary file.
  for (int i = 0; i < 2; ++i) {
    // The first round makes the picture and the second replaces it, as a file that begins like a
    // PNG may be. The directory must hold the picture alone afterwards, with no temporary file.
    const Outcome o = tool({"preview", "--png", "sub/view.png"});
    ASSERT_EQ(o.exit_status, 0) << o.err;
  }
  EXPECT_EQ(read_file(dir / "sub" / "view.png").substr(0, 4), "\x89PNG");
  EXPECT_EQ(testing::names_in(dir / "sub"), std::vector<std::string>{"view.png"});
}
#endif

// A failure to read names the file in the words the user typed and leaves the pool alone. These go
// through a shell because one of them needs a directory as standard input, which a pipe cannot
// stand for.
TEST_F(Tool, ReadErrorsNameTheFileAndWriteNothing) {
  ASSERT_EQ(tool({"add", "kept"}).exit_status, 0);
  const std::string before = read_file(dir / "Quote.dat");
  std::filesystem::create_directory(dir / "folder");
  // The empty directory counts as a problem found in the input, so the line about nothing written
  // follows it. The others are plain system errors with one line each. In the last one the path is
  // taken from inside the directory given with -C.
  const std::pair<std::string, std::string> cases[] = {
      {kTool + " import folder/",
       "bbsquote-tool: folder/: holds no file to import\n"
       "bbsquote-tool: nothing was written: 1 problem\n"},
      {kTool + " import - < folder", "bbsquote-tool: stdin: Is a directory\n"},
      {kTool + " import missing.txt", "bbsquote-tool: missing.txt: No such file or directory\n"},
      {kTool + " -C folder preview ../folder", "bbsquote-tool: ../folder: Is a directory\n"},
  };
  for (const auto& [command, message] : cases) {
    SCOPED_TRACE(command);
    const Outcome o = shell(dir, command);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, message);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(read_file(dir / "Quote.dat"), before);
}

// Input that never ends, or that holds more than a pool can, must be given up as soon as that is
// clear. If the tool tried to read /dev/zero or the endless pipe to the end, the test would not
// finish.
TEST_F(Tool, EndlessOrHugeInputIsRefusedEarly) {
  ASSERT_EQ(tool({"add", "kept"}).exit_status, 0);
  const std::string before = read_file(dir / "Quote.dat");
  std::string many;
  for (int i = 0; i < 40000; ++i) many += "quote " + std::to_string(i) + "\n";
  write_file(dir / "many.txt", many);
  const std::pair<std::string, std::string> cases[] = {
      {kTool + " import /dev/zero", "bbsquote-tool: /dev/zero: not a text file\n"},
      {"tr '\\000' x < /dev/zero | " + kTool + " import -",
       "bbsquote-tool: stdin:1: line is longer than 4096 bytes; the rest of stdin was not "
       "read\n"},
      {kTool + " import many.txt",
       "bbsquote-tool: many.txt:32768: more than 32767 quotes, as many as a pool holds; the rest "
       "of many.txt was not read\n"},
  };
  for (const auto& [command, message] : cases) {
    SCOPED_TRACE(command);
    const Outcome o = shell(dir, command);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, message + "bbsquote-tool: nothing was written: 1 problem\n");
  }
  EXPECT_EQ(read_file(dir / "Quote.dat"), before);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature. The two conditions are nested because a
// compiler without that macro could not parse the second one.
#define BBSQUOTE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ instead. A compiler that does both reaches two definitions with
// the same text, which the language allows.
#define BBSQUOTE_ASAN 1
#endif

TEST_F(Tool, PreviewOfAHugeFileReadsOnlyWhatABulletinHolds) {
#ifdef BBSQUOTE_ASAN
  GTEST_SKIP() << "AddressSanitizer cannot run under a limit on address space";
#else
  // The codes for clearing and pausing are left empty, so the preview has nothing to act on and
  // its output depends on the text alone. The same bytes begin both files.
  const std::string bulletin =
      compose_bulletin(3, "a quote", "Rosa Quill", "Dusty Modem", "", "") + "\r\n";
  write_file(dir / "bulletin.ans", bulletin);
  write_file(dir / "huge.ans", bulletin);
  std::filesystem::resize_file(dir / "huge.ans", 1u << 30);  // sparse: no disk taken
  const Outcome alone = tool({"preview", "bulletin.ans"});
  ASSERT_EQ(alone.exit_status, 0) << alone.err;
  EXPECT_EQ(alone.err, "");
  // The limit is in units of 1024 bytes, about 410 million bytes in all, while the file has
  // 1073741824. Reading or mapping the whole file would fail under it, so success shows that the
  // tool takes only the beginning.
  const Outcome o = shell(dir, "ulimit -v 400000 && exec " + kTool + " preview huge.ans");
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, alone.out);  // the zero bytes after it are not drawn
  // The number of bytes shown is left open in the pattern, so the limit can change without a
  // change here. The size of the file is fixed by the resize above.
  EXPECT_TRUE(std::regex_match(o.err, std::regex("bbsquote-tool: huge.ans is 1073741824 bytes, "
                                                 "more than a bulletin holds: only its first "
                                                 "[0-9]+ bytes are shown\n")))
      << o.err;
#endif
}

// A locale that lacks some glyphs is treated in two ways: preview puts a question mark in their
// place, as it is only looked at, while export refuses, because its text is meant to be imported
// again.
TEST_F(Tool, PreviewAndExportInALocaleWithoutTheGlyphs) {
  // The test support's Latin-1 locale: Latin-1 has é but no block characters.
  const std::string locales = BBSQUOTE_LATIN1_LOCPATH;
  if (!std::filesystem::exists(locales + "/en_US.ISO-8859-1")) {
    GTEST_SKIP() << "no Latin-1 locale: localedef did not make one (ctest's latin1_locale)";
  }
  // Runs the tool through env, which sets the locale for it and replaces the C.UTF-8 that the
  // other tests inherit. LOCPATH tells the C library where the locale made for the tests is kept.
  const auto latin1 = [&](std::vector<std::string> args) {
    Launch l =
        launch_in(dir.path(), {"/usr/bin/env", "LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"});
    args.insert(args.begin(), BBSQUOTE_TOOL);
    for (const auto& word : testing::emulated(args)) {
      l.argv.push_back(word);  // env runs the emulator, not the cross-built tool
    }
    return testing::run_process(l);
  };
  write_file(dir / "blocks.ans", std::string(30000, '\xDB') + "caf\x82");
  const Outcome o = latin1({"preview", "blocks.ans"});
  EXPECT_EQ(o.signal, 0);
  ASSERT_EQ(o.exit_status, 0) << o.err;
  // Each 0xDB has become one question mark, so the length is unchanged, while 0x82 has become
  // 0xE9, the é of Latin-1. No board was needed for this, as the file was named.
  EXPECT_EQ(o.out, std::string(30000, '?') + "caf\xE9\x1B[0m\n");

  // An export must come back as it went, so a glyph the locale lacks refuses it.
  init_board();
  // With --raw the bytes of code page 437 go in as they are, so the quotes do not depend on the
  // locale of this command.
  ASSERT_EQ(tool({"--raw", "add", "caf\x82", "a \xDB block"}).exit_status, 0);
  const Outcome refused = latin1({"export"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(
      refused.err,
      "bbsquote-tool: quote 2: byte 0xDB has no form in ISO-8859-1\n"
      "bbsquote-tool: nothing was exported: 1 problem; --raw exports the bytes as they are\n");
  // The quote with the block character goes, and the remaining one can be shown in Latin-1. The
  // same export that was refused as a whole now succeeds.
  ASSERT_EQ(tool({"--raw", "remove", "2"}).exit_status, 0);
  const Outcome exported = latin1({"export"});
  EXPECT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_EQ(exported.out, "caf\xE9\n");
}

// In this locale the bytes 0x80 to 0x9F are letters and signs, so a check by the locale would let
// them through. A terminal that reads single bytes may take them for control characters, so the
// tool has to hold them back by their value.
TEST_F(Tool, ListInACodePage437LocaleShowsNoC1Control) {
  const std::string locales = BBSQUOTE_LATIN1_LOCPATH;
  if (!std::filesystem::exists(locales + "/en_US.IBM437")) {
    GTEST_SKIP() << "no IBM437 locale: localedef did not make one (ctest's ibm437_locale)";
  }
  init_board();
  // CSI and OSC as the glyphs ¢ and ¥ are stored, beside letters above the C1 range.
  ASSERT_EQ(tool({"--raw", "add",
                  "\x9B"
                  "2J\x9D"
                  "0;owned\x07 \xA0\xE1"})
                .exit_status,
            0);
  for (const std::string command : {"list", "search", "preview"}) {
    SCOPED_TRACE(command);
    Launch l = launch_in(dir.path(), {"/usr/bin/env", "LOCPATH=" + locales, "LC_ALL=en_US.IBM437"});
    // The two commands after list need an argument of their own: search a text that occurs in the
    // quote, and preview the number of the quote to show.
    std::vector<std::string> args = {BBSQUOTE_TOOL, command};
    if (command == "search") args.push_back("2J");
    if (command == "preview") args.insert(args.end(), {"--quote", "1"});
    for (const auto& word : testing::emulated(args)) l.argv.push_back(word);
    const Outcome o = testing::run_process(l);
    ASSERT_EQ(o.exit_status, 0) << o.err;
    // The set names the 32 bytes from 0x80 to 0x9F one by one. It is split into two literals,
    // which the language joins again.
    EXPECT_EQ(
        o.out.find_first_of("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                            "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"),
        std::string::npos)
        << testing::escaped(o.out);
    if (command != "preview") {
      // 0x9B, 0x9D and 0x07 are shown as escapes, while 0xA0 and 0xE1 lie above the range and pass
      // as the letters they are here.
      EXPECT_EQ(o.out, "1  \\x9B2J\\x9D0;owned\\x07 \xA0\xE1\n");
    }
  }
}

// Writes to /dev/full fail with the error of a full disk. Output is commonly buffered, so the
// failure may come only when the buffer is flushed at the end; a command that did not look then
// would report success with its text lost.
TEST_F(Tool, WriteErrorsOnStandardOutputFail) {
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  // Commands that do nothing but print, help included. None of them changes the board, so the
  // message is about the output alone; commands that do change it are tried in
  // AChangeMadeBeforeOutputFailsSaysItIsMade.
  for (const std::string args : {"list", "show", "--help", "add --help", "preview", "check",
                                 "import --dry-run /dev/null", "export", "search quote", "help"}) {
    SCOPED_TRACE(args);
    const Outcome o = shell(dir, kTool + " " + args + " > /dev/full");
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, "bbsquote-tool: write error on standard output: No space left on device\n");
  }
}

// Values that are well formed for a shell but cannot be used: an empty name, or a number that is
// none. Such a value must be refused before the command does anything.
TEST_F(Tool, OptionValuesThatMeanNothingAreUsageErrors) {
  init_board();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The errors name an option by its long form even where the short one was given, -C as
  // --directory and -n as --lines. Of the waits, nan and -inf are spellings that number parsers
  // accept, 1e400 is too large for a double, and 2s has a letter after the number.
  const Case cases[] = {
      {{"check", "--user", ""}, "--user: must name a user, not \"\""},
      {{"check", "--unit", ""}, "--unit: must name a unit, not \"\""},
      {{"-C", "", "list"}, "--directory: must name a directory, not \"\""},
#ifdef BBSQUOTE_HAVE_PNG
      {{"preview", "--png", ""}, "--png: must name a file, not \"\""},
#endif
      {{"--wait", "nan", "add", "x"},
       "--wait: must be a number of seconds from 0 to 1000000, not \"nan\""},
      {{"--wait", "-inf", "add", "x"},
       "--wait: must be a number of seconds from 0 to 1000000, not \"-inf\""},
      {{"--wait", "1e400", "add", "x"},
       "--wait: must be a number of seconds from 0 to 1000000, not \"1e400\""},
      {{"--wait", "2s", "add", "x"},
       "--wait: must be a number of seconds from 0 to 1000000, not \"2s\""},
      {{"log", "-n", "-5"}, "--lines: must be a number of lines, not \"-5\""},
  };
  const std::string pool = read_file(dir / "Quote.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Outcome o = tool(c.args);
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "bbsquote-tool: " + c.error +
                         "\nbbsquote-tool: Run with --help for more information.\n");
  }
  EXPECT_EQ(read_file(dir / "Quote.dat"), pool);
  // A fraction of a second is a number of seconds.
  EXPECT_EQ(tool({"--wait", "0.5", "add", "x"}).exit_status, 0);
}

// When standard output fails after the pool has been rewritten, the status is 1, but the message
// must say that the change stands. Otherwise the user would give the command again, and a second
// "remove 1" would take out another quote.
TEST_F(Tool, AChangeMadeBeforeOutputFailsSaysItIsMade) {
  init_board();
  ASSERT_EQ(tool({"add", "one", "two", "three"}).exit_status, 0);
  write_file(dir / "more.txt", "four\n");
  struct Case {
    std::string args;
    std::vector<std::string> after;
  };
  // The cases work on one board in turn, so each list builds on the one before: first "one" is
  // removed, then "two" is replaced, then "four" is added.
  const Case cases[] = {
      {"remove 1", {"two", "three"}},
      {"replace 1 TWO", {"TWO", "three"}},
      {"import more.txt", {"TWO", "three", "four"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // The redirection closes standard output altogether, so the tool starts without it and its
    // write fails with Bad file descriptor.
    const Outcome o = shell(dir, kTool + " " + c.args + " >&-");
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err,
              "bbsquote-tool: the change is made, but there was a write error on standard "
              "output: Bad file descriptor\n");
    EXPECT_EQ(listed(), c.after);
  }
}

// The tool replaces a file with a new one, so mode and owner have to be carried over, and a link
// has to stay a link. The modes chosen are unlikely ones, so that a default could not match them
// by chance.
TEST_F(Tool, RewritesKeepModeOwnerAndTheUsersOwnLinks) {
  init_board();
  ASSERT_EQ(tool({"add", "one"}).exit_status, 0);
  const bool root = ::geteuid() == 0;
  const auto nobody = testing::nobody_user();
  ::chmod((dir / "Quote.dat").c_str(), 0640);
  ::chmod((dir / "Quote.ctl").c_str(), 0604);
  // Only root can give a file away. Without root the owner is the runner before and after, and the
  // comparison below still checks that nothing moved.
  if (root && nobody) {
    ASSERT_EQ(::chown((dir / "Quote.dat").c_str(), nobody->first, nobody->second), 0);
  }
  struct stat before {};
  ::stat((dir / "Quote.dat").c_str(), &before);
  ASSERT_EQ(tool({"add", "two"}).exit_status, 0);
  ASSERT_EQ(tool({"replace", "2", "the second"}).exit_status, 0);
  // The pool holds "one" already, so only "three" is added. After this the pool is "one", "the
  // second", "three". The four commands from the add to the init cover the ways in which either
  // file is rewritten.
  ASSERT_EQ(tool({"import", "--unique", "-"}, "one\nthree\n").exit_status, 0);
  ASSERT_EQ(
      tool({"init", "--first", "x", "--last", "y", "--location", "z", "--type", "A", "--force"})
          .exit_status,
      0);
  struct stat after {};
  ::stat((dir / "Quote.dat").c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  ::stat((dir / "Quote.ctl").c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0604u);

  // A link of the user's own is kept, and the shared file it points to is the one replaced.
  TempDir shared;
  // The pool moves to another directory and a link takes its place. The link is the runner's own,
  // which is the condition for writing through it.
  std::filesystem::rename(dir / "Quote.dat", shared / "Quote.dat");
  std::filesystem::create_symlink(shared / "Quote.dat", dir / "Quote.dat");
  ASSERT_EQ(tool({"add", "four"}).exit_status, 0);
  ASSERT_EQ(tool({"remove", "1"}).exit_status, 0);
  ASSERT_EQ(tool({"replace", "1", "two"}).exit_status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Quote.dat"));
  // From "one", "the second", "three" the commands add "four", take out the first, and replace the
  // new first one, which gives these three quotes. They are read from the shared directory itself,
  // not through the link.
  EXPECT_EQ(read_file(shared / "Quote.dat"), quote_records({"two", "three", "four"}));
  // The lock file beside the shared pool shows that the lock is taken where the real file is, so
  // boards that link to the same pool keep each other out.
  EXPECT_EQ(testing::names_in(shared.path()),
            (std::vector<std::string>{"Quote.dat", "bbsquote-tool.lock"}));

  if (!root || !nobody) {
    GTEST_SKIP() << "another user's link and file need root and the user nobody: not tried";
  }
  // Another user's link is never written through.
  ASSERT_EQ(::lchown((dir / "Quote.dat").c_str(), nobody->first, nobody->second), 0);
  const std::string held = read_file(shared / "Quote.dat");
  const Outcome o = tool({"replace", "1", "five"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_EQ(o.err, "bbsquote-tool: Quote.dat is a symbolic link owned by another user (uid " +
                       std::to_string(nobody->first) +
                       "): it could point anywhere, so it is not written through\n");
  EXPECT_EQ(read_file(shared / "Quote.dat"), held);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Quote.dat"));
}

// Control characters are kept out of quotes, fields and messages alike. The first part refuses
// them on the way in, the middle one shows them escaped in names, and the last stores them on
// purpose with --raw and has check find them.
TEST_F(Tool, ControlBytesStayOutOfQuotesAndFields) {
  init_board();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
    int status = 1;
  };
  // Columns count characters from 1: in "c1 " followed by U+0085 the control character is the
  // fourth. A byte below 0x80 is shown as a byte, and a control character from the C1 range by its
  // code point.
  const Case refused[] = {
      {{"add", "line1\nline2", "fine", "c1 \xC2\x85 here"},
       "",
       "bbsquote-tool: argument 1, column 6: control byte \\x0A\n"
       "bbsquote-tool: argument 3, column 4: control character U+0085\n"
       "bbsquote-tool: nothing was written: 2 problems; --raw stores control bytes as they are\n"},
      {{"import", "-"},
       "ok\nbell\x07 here\n\x1B[2J\n",
       "bbsquote-tool: stdin:2, column 5: control byte \\x07\n"
       "bbsquote-tool: stdin:3, column 1: control byte \\x1B\n"
       "bbsquote-tool: nothing was written: 2 problems; --raw stores control bytes as they are; "
       "--skip-bad leaves out every quote that cannot be stored (1 quote can)\n"},
      {{"init", "--first", "a\x7F", "--last", "b", "--location", "c", "--type", "A", "--force"},
       "",
       "bbsquote-tool: --first, column 2: control byte \\x7F\n"},
      {{"init", "--first", "a", "--last", "b", "--location", "c", "--type", "\x1B[2J", "--force"},
       "",
       "bbsquote-tool: --type: must be one of A, B, C, D, E or none, not \"\\x1B[2J\"\n"
       "bbsquote-tool: Run with --help for more information.\n",
       2},
  };
  // The control file is compared after each case, because the rows with init use --force and would
  // replace it if the bad value were noticed too late.
  const std::string control = read_file(dir / "Quote.ctl");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args[0]);
    const Outcome o = tool(c.args, c.input);
    EXPECT_EQ(o.exit_status, c.status);
    EXPECT_EQ(o.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
    EXPECT_EQ(read_file(dir / "Quote.ctl"), control);
  }

  // A name the user gave is shown escaped too, in a failure and in the list of problems.
  write_file(dir / "odd\a.txt", "bad\x01\n");
  const Outcome named = tool({"import", "odd\a.txt", "gone\x1B[2J.txt"});
  EXPECT_EQ(named.exit_status, 1);
  // The missing file ends the command with one line, and the bad byte in the first file is not
  // mentioned. The next command imports that first file alone to see its name in a list of
  // problems.
  EXPECT_EQ(named.err, "bbsquote-tool: gone\\x1B[2J.txt: No such file or directory\n");
  const Outcome listed_odd = tool({"import", "odd\a.txt"});
  EXPECT_EQ(listed_odd.err.substr(0, listed_odd.err.find('\n')),
            "bbsquote-tool: odd\\x07.txt:1, column 4: control byte \\x01");

  // A TAB is one blank; a byte-order mark at the start of a file is no text.
  write_file(dir / "tabs.txt", "\xEF\xBB\xBFone\tTAB\n\tleading tab\n%\n-- two\ttabs\t\n");
  // The first line starts with the three bytes of a byte-order mark, which must not become part of
  // the quote. TABs become blanks, runs at a joint become one, and those at the end go, so the two
  // fortunes come out as "one TAB leading tab" and "-- two tabs".
  const Outcome o = tool({"import", "tabs.txt"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(listed(), (std::vector<std::string>{"one TAB leading tab", "-- two tabs"}));

  // --raw stores what it is given, and check lists each quote and field that holds a control.
  ASSERT_EQ(tool({"--raw", "add", "raw\tline\nbreak"}).exit_status, 0);
  ASSERT_EQ(tool({"--raw", "init", "--first", "a\x07", "--last", "b", "--location", "c", "--type",
                  "A", "--force"})
                .exit_status,
            0);
  const Outcome checked = tool({"check"});
  EXPECT_EQ(checked.exit_status, 0);
  // Each quote or field is reported once, by its first control byte: quote 3 also holds a line end
  // after its TAB, and only the TAB at byte 4 is named.
  EXPECT_NE(checked.out.find("ok    pool of 3 quotes\n"
                             "warn  the first name holds a control byte (\\x07 at byte 2)\n"
                             "warn  quote 3 holds a control byte (\\x09 at byte 4)\n"),
            std::string::npos)
      << checked.out;
}

// Text that is not UTF-8 is refused with a hint, and the hint depends on which encoding makes
// letters of the bytes. No refusal may store anything, even where other lines of the file are
// good.
TEST_F(Tool, ImportTakesTheFilesEncoding) {
  write_file(dir / "latin1.txt", "plain\ncaf\xE9 au lait\n");
  write_file(dir / "cp437.txt", "caf\x82 \xDB\n");
  // The hint names the code whose letters the bytes are, and both when it cannot tell.
  write_file(dir / "windows.txt",
             "\x93Sch\xF6n\x94, sagte sie, gr\xFC\xDF"
             "e\n");
  write_file(dir / "unsure.txt", "bad \xFF byte\n");
  // In the first file 0xE9 is the é of Latin-1. In the third, 0x93 and 0x94 are quotation marks in
  // Windows-1252 and nothing printable in Latin-1, so that one is named. A lone 0xFF decides
  // nothing, and both ways out are offered.
  const std::pair<std::string, std::string> hints[] = {
      {"latin1.txt",
       "latin1.txt:2: not valid UTF-8 at byte 4\n"
       "bbsquote-tool: nothing was written: 1 problem; the bytes read as Latin-1 letters: such "
       "a file imports with --from ISO-8859-1; --skip-bad leaves out every quote that cannot be "
       "stored (1 quote can)"},
      {"cp437.txt",
       "cp437.txt:1: not valid UTF-8 at byte 4\n"
       "bbsquote-tool: nothing was written: 1 problem; a file already in code page 437 imports "
       "with --from CP437; --skip-bad leaves out every quote that cannot be stored (none here "
       "can)"},
      {"windows.txt",
       "windows.txt:1: not valid UTF-8 at byte 1\n"
       "bbsquote-tool: nothing was written: 1 problem; the bytes read as Windows-1252 letters: "
       "such a file imports with --from WINDOWS-1252; --skip-bad leaves out every quote that "
       "cannot be stored (none here can)"},
      {"unsure.txt",
       "unsure.txt:1: not valid UTF-8 at byte 5\n"
       "bbsquote-tool: nothing was written: 1 problem; a file already in code page 437 imports "
       "with --from CP437, one in Latin-1 with --from ISO-8859-1; --skip-bad leaves out every "
       "quote that cannot be stored (none here can)"},
  };
  for (const auto& [file, hint] : hints) {
    SCOPED_TRACE(file);
    const Outcome wrong = tool({"import", file});
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_EQ(wrong.err, "bbsquote-tool: " + hint + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  // Taken as code page 437 after all, a file of Latin-1 letters is stored with a warning.
  const Outcome as_cp437 = tool({"import", "--dry-run", "--from", "CP437", "latin1.txt"});
  EXPECT_EQ(as_cp437.exit_status, 0);
  // The dry run is accepted, since every byte means something in code page 437, but the user is
  // told that the letters will look different. The second warning comes because this test never
  // makes a Quote.ctl.
  EXPECT_EQ(as_cp437.err,
            "bbsquote-tool: warning: latin1.txt: its bytes read as Latin-1 letters (--from "
            "ISO-8859-1), which code page 437 shows as other glyphs\n"
            "bbsquote-tool: warning: there is no Quote.ctl here, so this is not a board yet "
            "(bbsquote-tool init makes one)\n");

  ASSERT_EQ(tool({"import", "--from", "ISO-8859-1", "latin1.txt"}).exit_status, 0);
  ASSERT_EQ(tool({"import", "--from", "cp437", "cp437.txt"}).exit_status, 0);
  // 0xE9 was converted from Latin-1 to 0x82, the é of code page 437, while the 0x82 of the other
  // file was already right and stayed. The name of the encoding was given in lower case this time.
  EXPECT_EQ(read_file(dir / "Quote.dat"),
            quote_records({"plain", "caf\x82 au lait", "caf\x82 \xDB"}));
  const Outcome unknown = tool({"import", "--from", "NO-SUCH-CODE", "/dev/null"});
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_EQ(unknown.err,
            "bbsquote-tool: --from: cannot convert from NO-SUCH-CODE to UTF-8 (iconv -l lists the "
            "encodings this system knows)\nbbsquote-tool: Run with --help for more information.\n");
}

// A file with many faults must be reported in one go, so that the user need not mend and retry
// thirty times. The full list and the summary are both tried, each as a dry run and as a real
// import.
TEST_F(Tool, ImportReportsEveryProblemInOnePass) {
  std::string file;
  for (int i = 1; i <= 30; ++i) file += std::string(70, 'x') + "\n";
  file += "fine\nbad\x01\n";
  write_file(dir / "fortunes.txt", file);
  const std::string refusal =
      "bbsquote-tool: nothing was written: 31 problems; --raw stores control bytes as they are; "
      "--skip-long leaves out long quotes; --skip-bad leaves out every quote that cannot be "
      "stored (1 quote can)\n";
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry);
    // --list-all names each, for the operator to mend or a script to read.
    const Outcome o = dry ? tool({"import", "--dry-run", "--list-all", "fortunes.txt"})
                          : tool({"import", "--list-all", "fortunes.txt"});
    EXPECT_EQ(o.exit_status, 1);
    std::string expected = "bbsquote-tool: fortunes.txt:32, column 4: control byte \\x01\n";
    for (int i = 1; i <= 30; ++i) {
      expected += "bbsquote-tool: fortunes.txt:" + std::to_string(i) +
                  ": quote is 70 bytes long; the limit is 64\n";
    }
    EXPECT_EQ(o.err, expected + refusal);
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  }
  // Without it, more than a screenful is summed up by reason, a dry run or not.
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry);
    const Outcome o =
        dry ? tool({"import", "--dry-run", "fortunes.txt"}) : tool({"import", "fortunes.txt"});
    EXPECT_EQ(o.exit_status, 1);
    // The reasons stand in order of how often they occur, each with up to three places as
    // examples. The reason for the long quotes is worded without a length, so that quotes of
    // different lengths can share one line.
    EXPECT_EQ(o.err,
              "bbsquote-tool: 30: quote is over 64 bytes long (fortunes.txt:1, fortunes.txt:2, "
              "fortunes.txt:3, ...)\n"
              "bbsquote-tool: 1: control byte \\x01 (fortunes.txt:32)\n"
              "bbsquote-tool: 31 in all: --list-all names each\n" +
                  refusal);
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  }
  write_file(dir / "good.txt", "one\ntwo\n");
  const Outcome dry = tool({"import", "--dry-run", "good.txt"});
  EXPECT_EQ(dry.exit_status, 0) << dry.err;
  // The words say "would add" in place of "added", and no Quote.dat appears.
  EXPECT_EQ(dry.out, "would add 2 quotes\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
}

}  // namespace
}  // namespace bbsquote

namespace bbsquote {
namespace {

// Every byte a quote may hold, 0x20 to 0xFF without DEL, over records of 50.
std::string every_glyph_pool() {
  std::string glyphs;
  // The counter is an int, since an unsigned char could not go past 0xFF and the loop would not
  // end. The blank 0x20 is left out here and comes in with the separators below. That leaves 223
  // values without DEL's one, 222 glyphs.
  for (int b = 0x21; b <= 0xFF; ++b) {
    if (b != 0x7F) glyphs += static_cast<char>(b);
  }
  std::string pool;
  for (std::size_t at = 0; at < glyphs.size(); at += 50) {
    // The letters at both ends keep the glyphs between them from being the first or last of a
    // quote, where a blank-like one might be trimmed. 50 glyphs and 4 more bytes make 54, within
    // the limit of 64; the 222 glyphs fill five records.
    pool += encode_quote_record("x " + glyphs.substr(at, 50) + " y");
  }
  // Two quotes with a percent sign, one of them at the very start. In the fortune format a line of
  // a lone % ends a quote, so these show that a % beside other text does not.
  return pool + quote_records({"50% off", "% first"});
}

TEST_F(Tool, ExportThenImportGivesBackTheSameQuoteFile) {
  struct Case {
    std::string pool;
    std::vector<std::string> global;  // --raw for bytes a text file in the locale cannot show
  };
  // The first pool holds all that a text file can carry. The second holds control bytes, which
  // come through only when export and import are both given --raw.
  const Case cases[] = {
      {every_glyph_pool(), {}},
      {quote_records({"bell\x07 and \x1B[2J", "\xDB\x01\x02"}), {"--raw"}},
  };
  for (const auto& c : cases) {
    for (const std::string format : {"text", "fortune"}) {
      SCOPED_TRACE(format + (c.global.empty() ? "" : " raw"));
      TempDir from, to;
      write_file(from / "Quote.dat", c.pool);
      Launch l;
      l.directory = from.path();
      l.argv = {BBSQUOTE_TOOL, "export", "--format", format};
      l.argv.insert(l.argv.end(), c.global.begin(), c.global.end());
      const Outcome out = testing::run_process(l);
      ASSERT_EQ(out.exit_status, 0) << out.err;
      // The same export again, now into a file. It must hold what went to standard output, so both
      // ways of writing are compared before the import.
      l.argv.push_back((from / "quotes.txt").string());
      ASSERT_EQ(testing::run_process(l).exit_status, 0);
      EXPECT_EQ(read_file(from / "quotes.txt"), out.out);
      l.directory = to.path();
      l.argv = {BBSQUOTE_TOOL, "import", (from / "quotes.txt").string()};
      l.argv.insert(l.argv.end(), c.global.begin(), c.global.end());
      const Outcome in = testing::run_process(l);
      ASSERT_EQ(in.exit_status, 0) << in.err;
      // The import starts in an empty directory, so its Quote.dat is made from the text alone and
      // must equal the first one to the byte, order and padding included.
      EXPECT_TRUE(testing::same_bytes(c.pool, read_file(to / "Quote.dat")));
    }
  }
  // Without --raw, control bytes are refused and nothing is written.
  write_file(dir / "Quote.dat", cases[1].pool);
  const Outcome refused = tool({"export", "out.txt"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(
      refused.err,
      "bbsquote-tool: quote 1: it holds a control byte\n"
      "bbsquote-tool: quote 2: it holds a control byte\n"
      "bbsquote-tool: nothing was exported: 2 problems; --raw exports the bytes as they are\n");
  // Neither out.txt nor a temporary file may be there. The refusal came before anything was
  // created.
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"Quote.dat"});
}

// As the bulletin, the log and the records are all ordinary files, an export could land on them by
// a mistaken name. Both an exact name and one in another case must be refused.
TEST_F(Tool, ExportNeverTakesABoardFilesPlace) {
  init_board("C:\\ART\\W.ANS");
  std::filesystem::create_directory(dir / "art");
  write_file(dir / "art" / "w.ans", "old bulletin");
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  const std::map<std::string, std::string> before = {{"Quote.ctl", read_file(dir / "Quote.ctl")},
                                                     {"Quote.dat", read_file(dir / "Quote.dat")},
                                                     {"art/w.ans", "old bulletin"}};
  for (const std::string target : {"Quote.dat", "QUOTE.CTL", "error.dat", "art/w.ans"}) {
    SCOPED_TRACE(target);
    const Outcome o = tool({"export", target});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_TRUE(o.err.ends_with("; an export is not written over it\n")) << o.err;
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(read_file(dir / name), bytes) << name;
  // The log did not exist when it was named as the target. It is protected by its name and not by
  // its presence, so the refused export must not have created it.
  EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));
  write_file(dir / "quotes.txt", "older export\n");
  ASSERT_EQ(tool({"export", "quotes.txt"}).exit_status, 0);
  // An ordinary file is replaced by the new export. This is also the proof that the refusals above
  // came from the names and not from a general fault of the command.
  EXPECT_EQ(read_file(dir / "quotes.txt"), "a quote\n");
  for (const auto& name : testing::names_in(dir.path())) {
    EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
  }
}

// Every spelling of a board file, or of no file at all, is refused by each command that writes
// to a path it is given, and leaves each of the board's files as it was.
TEST_F(Tool, OutputSpellingsNeverReachABoardFile) {
  init_board("C:\\ART\\W.ANS");
  std::filesystem::create_directory(dir / "art");
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(tool({"add", "kept"}).exit_status, 0);
  write_file(dir / "art" / "w.ans", "old bulletin");
  write_file(dir / "error.dat", "ERROR Can Not Find Quote.dat\r\n");
  write_file(dir / "bbsquote-tool.lock", "");
  // A file with the kind of name that an interrupted write leaves. It stands among the files to be
  // protected, so its bytes are compared at the end like the others.
  write_file(dir / ".bbsquote-Ab12Cd", "left by a killed replace");
  // Takes a picture of the board: the regular files at its top, keyed by name, and the bulletin in
  // its own directory. Comparing two such maps finds changed bytes as well as files that were
  // added or are gone.
  const auto board_bytes = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& name : testing::names_in(dir.path())) {
      if (std::filesystem::is_regular_file(dir / name)) bytes[name] = read_file(dir / name);
    }
    bytes["art/w.ans"] = read_file(dir / "art" / "w.ans");
    return bytes;
  };
  const auto before = board_bytes();

  const std::string separator = ": ends in a separator, so it names a directory, not a file";
  const std::string dot = ": ends in \".\", so it names a directory, not a file";
  // A path for init's --output with the status and the message expected for it. A path that can
  // name no file is a usage error with status 2; one that names a file of the board is understood
  // and refused with status 1.
  struct Case {
    std::string output;
    int status;
    std::string err;
  };
  const std::string board_file = " names the board's ";
  const std::string over = ": each run would write the bulletin over it";
  // DOS and Unix separators, drive letters, mixed case, a blank at the end and a step through ".."
  // are all tried. The two temporary names show that the pattern of the name counts: the first
  // file exists and the second does not.
  const Case inits[] = {
      {"C:\\QUOTE.DAT\\.", 2, "--output C:\\QUOTE.DAT\\." + dot},
      {"C:\\QUOTE.CTL\\.", 2, "--output C:\\QUOTE.CTL\\." + dot},
      {"Quote.dat/.", 2, "--output Quote.dat/." + dot},
      {"error.dat/", 2, "--output error.dat/" + separator},
      {"Quote.ctl//", 2, "--output Quote.ctl//" + separator},
      {"C:\\ART\\", 2, "--output C:\\ART\\" + separator},
      {".\\", 2, "--output .\\" + separator},
      {"ART\\..", 2, "--output ART\\..: ends in \"..\", so it names a directory, not a file"},
      {"C:", 2, "--output C:: names no file, only a drive"},
      {"QUOTE.DAT ", 1, "--output QUOTE.DAT " + board_file + "Quote.dat" + over},
      {"c:Quote.Ctl", 1, "--output c:Quote.Ctl" + board_file + "Quote.ctl" + over},
      {"D:\\Art\\..\\ERROR.DAT", 1,
       "--output D:\\Art\\..\\ERROR.DAT" + board_file + "error.dat" + over},
      {"bbsquote-tool.lock", 1,
       "--output bbsquote-tool.lock" + board_file + "bbsquote-tool.lock" + over},
      {"C:\\BBSQUOTE-TOOL.LOCK", 1,
       "--output C:\\BBSQUOTE-TOOL.LOCK" + board_file + "bbsquote-tool.lock" + over},
      {".bbsquote-Ab12Cd", 1, "--output .bbsquote-Ab12Cd" + board_file + "temporary file" + over},
      {".bbsquote-x1y2z3", 1, "--output .bbsquote-x1y2z3" + board_file + "temporary file" + over},
  };
  for (const auto& c : inits) {
    SCOPED_TRACE("init --output " + c.output);
    // With --force, a path that slipped through would rewrite Quote.ctl. The comparison of the
    // whole board after the loops would then fail, beside the status here.
    const Outcome o = tool({"init", "--force", "--first", "a", "--last", "b", "--location", "c",
                            "--type", "A", "--output", c.output});
    EXPECT_EQ(o.exit_status, c.status);
    EXPECT_EQ(o.err, "bbsquote-tool: " + c.err + "\n");
  }
  // The same idea for paths that the tool itself writes to at once. These are paths of the system
  // and not DOS paths, so there are no drives or backslashes among them.
  const std::pair<std::string, std::string> writes[] = {
      {"Quote.ctl/.", "Quote.ctl/." + dot},
      {"./Quote.dat/.", "./Quote.dat/." + dot},
      {"error.dat/.", "error.dat/." + dot},
      {"Quote.ctl//", "Quote.ctl//" + separator},
      {"Quote.dat/", "Quote.dat/" + separator},
      {"sub/", "sub/" + separator},
      {".", "." + dot},
      {"bbsquote-tool.lock", "bbsquote-tool.lock is the board's bbsquote-tool.lock"},
      {"sub/../bbsquote-tool.lock", "sub/../bbsquote-tool.lock is the board's bbsquote-tool.lock"},
      {".bbsquote-Ab12Cd", ".bbsquote-Ab12Cd is the board's temporary file"},
      {".bbsquote-tool-x1y2z3", ".bbsquote-tool-x1y2z3 is the board's temporary file"},
      {"sub/../error.dat", "sub/../error.dat is the board's error.dat"},
  };
  for (const auto& [target, message] : writes) {
    SCOPED_TRACE("export " + target);
    const Outcome o = tool({"export", target});
    EXPECT_EQ(o.exit_status, 1);
    // The messages come in two kinds, and the ending tells which: one that ends in "not a file"
    // speaks of a place that cannot be written, and the other of a file that would be written
    // over.
    EXPECT_EQ(o.err, "bbsquote-tool: " + message +
                         (message.ends_with("a file") ? "; an export is not written there\n"
                                                      : "; an export is not written over it\n"));
#ifdef BBSQUOTE_HAVE_PNG
    const Outcome png = tool({"preview", "--png", target});
    EXPECT_EQ(png.exit_status, 1);
    EXPECT_EQ(png.err, "bbsquote-tool: " + message +
                           (message.ends_with("a file") ? "; a PNG is not written there\n"
                                                        : "; a PNG is not written over it\n"));
#endif
  }
  EXPECT_EQ(board_bytes(), before);
  // These names were refused although no such files existed. They must not have been created on
  // the way.
  EXPECT_FALSE(std::filesystem::exists(dir / ".bbsquote-x1y2z3"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".bbsquote-tool-x1y2z3"));

  // A name that ends in a dot is a name, as DOS takes it.
  const Outcome dotted = tool({"init", "--force", "--first", "a", "--last", "b", "--location", "c",
                               "--type", "A", "--output", "C:\\ART\\W."});
  // The path C:\ART\W. ends in a full stop but not in a component that is "." or "..", so it names
  // a file and draws neither error nor warning.
  EXPECT_EQ(dotted.exit_status, 0) << dotted.err;
  EXPECT_EQ(dotted.err, "");
}

// A path the field cannot hold is a usage error that says how to reach its directory anyway; a
// DOS device is a name here, but not where the board's packages run.
TEST_F(Tool, InitSaysHowToReachALongPathAndWarnsOfDeviceNames) {
  const std::string long_path = "/home/sysop/themes/default/text/welcome4.ans";
  const Outcome o = tool({"init", "--first", "a", "--last", "b", "--location", "c", "--type", "A",
                          "--output", long_path});
  // The path has 44 bytes and the field 40. The status is 2, as for the other values an option
  // cannot take, and no control file is written.
  EXPECT_EQ(o.exit_status, 2);
  EXPECT_EQ(o.err,
            "bbsquote-tool: --output (output path is 44 bytes long; the limit is 40): to reach a "
            "directory with a longer path, make a link of your own to it in a directory that "
            "only you or root can write and give the path through that link; a service reaches "
            "it only where the unit's ReadWritePaths= names the directory itself (/home is "
            "read-only to it)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.ctl"));

  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  // The device names come with a drive, with an extension, with a full stop at the end and in
  // mixed case, as DOS takes all of these for the device. Init accepts them with a warning, and
  // check must repeat it later from the stored path.
  for (const std::string device :
       {"CON", "c:\\aux.ans", "Nul.txt.", "com1", "LPT9.X", "conin$", "CONOUT$"}) {
    SCOPED_TRACE(device);
    const Outcome init = tool({"init", "--force", "--first", "a", "--last", "b", "--location", "c",
                               "--type", "A", "--output", device});
    EXPECT_EQ(init.exit_status, 0);
    EXPECT_TRUE(init.err.starts_with("bbsquote-tool: warning: ")) << init.err;
    EXPECT_NE(init.err.find(" is a device on DOS and Windows: a bulletin of that name cannot be "
                            "read there\n"),
              std::string::npos)
        << init.err;
    const Outcome checked = tool({"check"});
    EXPECT_NE(checked.out.find(" is a device on DOS and Windows: a bulletin of that name cannot "
                               "be read there\n"),
              std::string::npos)
        << checked.out;
  }
  const Outcome file = tool({"init", "--force", "--first", "a", "--last", "b", "--location", "c",
                             "--type", "A", "--output", "COM10.ANS"});
  // The device names end at COM9, so COM10.ANS is a file like any other. It guards against a test
  // by the first letters alone.
  EXPECT_EQ(file.err, "");
}

TEST_F(Tool, ImportOfADirectoryReadsItsQuoteFilesOnceAndSaysWhatItSkipped) {
  init_board();
  // A fortune collection as distributions ship it: each text file with strfile's index and a
  // link beside it, and the offensive ones in a directory of their own.
  std::filesystem::create_directories(dir / "fortunes" / "off");
  // Two fortunes here and one quote in the file below make the three that the first import adds.
  // The one in the directory off must wait for --recursive.
  write_file(dir / "fortunes" / "art", "Art is long.\n%\nLife is short.\n%\n");
  write_file(dir / "fortunes" / "zippy", "Are we having fun yet?\n");
  std::filesystem::create_symlink("art", dir / "fortunes" / "art.u8");
  // Big-endian: version 2, 2 entries, longest 15, shortest 13, no flags, then '%' and padding.
  const std::string index(
      "\0\0\0\x02\0\0\0\x02\0\0\0\x0F\0\0\0\x0D\0\0\0\0%\0\0\0"
      "\0\0\0\0\0\0\0\x0E\0\0\0\x1F",
      36);
  // The index consists largely of zero bytes, so the string is built with its length, 36, given.
  // Without it the text would end at the first zero.
  write_file(dir / "fortunes" / "art.dat", index);
  write_file(dir / "fortunes" / "off" / "rude", "Rude.\n");
  const Outcome o = tool({"import", "fortunes/"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(o.out, "added 3 quotes\n");
  // Files passed over within a directory are reported but are no failure. The link is recognised
  // as the same file as art, so its quotes are not imported twice.
  EXPECT_EQ(o.err,
            "bbsquote-tool: skipped fortunes/art.u8: the same file as fortunes/art\n"
            "bbsquote-tool: skipped fortunes/off: a directory (--recursive reads it)\n"
            "bbsquote-tool: skipped fortunes/art.dat: a fortune index\n");
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"Art is long.", "Life is short.", "Are we having fun yet?"}));
  // With --recursive the quote from off comes in too, which makes four. The file zippy is reached
  // first through the directory and then by its own name, and is read once. It stays the last
  // quote because the directory's entries are taken in the order of their names.
  const Outcome deeper = tool({"import", "--replace", "--recursive", "fortunes", "fortunes/zippy"});
  ASSERT_EQ(deeper.exit_status, 0) << deeper.err;
  EXPECT_EQ(deeper.out, "replaced the pool of 3 quotes with 4 quotes\n");
  EXPECT_EQ(listed().back(), "Are we having fun yet?");
  EXPECT_TRUE(deeper.err.ends_with(
      "bbsquote-tool: skipped fortunes/zippy: the same file as fortunes/zippy\n"
      "bbsquote-tool: skipped fortunes/art.dat: a fortune index\n"))
      << deeper.err;

  // Named, a file that is not text is a problem of its own, not one of its encoding.
  const std::string before = read_file(dir / "Quote.dat");
  // The length of 16 is given for the same reason as above, the zero bytes. The pipe below gets 12
  // bytes, which are the 11 letters and blanks and the zero after them.
  write_file(dir / "picture.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  const Outcome named =
      tool({"import", "fortunes/art.dat", "picture.png", "-"}, std::string("from a pipe\0", 12));
  EXPECT_EQ(named.exit_status, 1);
  // The index that was skipped inside a directory is a problem when it is named, since the user
  // asked for just this file. The three problems are counted together and nothing is written.
  EXPECT_EQ(named.err,
            "bbsquote-tool: fortunes/art.dat: a fortune index; import the text file beside it\n"
            "bbsquote-tool: picture.png: not a text file\n"
            "bbsquote-tool: stdin: not a text file\n"
            "bbsquote-tool: nothing was written: 3 problems\n");
  EXPECT_EQ(read_file(dir / "Quote.dat"), before);
}

// A collection with thousands of faults must still give a message that fits on a screen. The test
// counts what it puts in and demands the same numbers back, in the refusal, in the dry run and in
// the full list.
TEST_F(Tool, ImportOfALargeCollectionIsSummedUpByReason) {
  init_board();
  // Thousands of problems of a few kinds over many files, each with an index and a link.
  const std::string index(
      "\0\0\0\x02\0\0\0\x02\0\0\0\x0F\0\0\0\x0D\0\0\0\0%\0\0\0"
      "\0\0\0\0\0\0\0\x0E\0\0\0\x1F",
      36);
  std::filesystem::create_directories(dir / "c");
  std::size_t fitting = 0, long_ones = 0, bells = 0, snowmen = 0, files = 0;
  for (char name = 'a'; name <= 'z'; ++name, ++files) {
    std::string text;
    for (std::size_t i = 0; i < 100; ++i) {
      // Each round writes three quotes and three % lines, six lines in all, so the faults of one
      // kind are six lines apart: the long quotes at 1, 7 and 13 and the bells at 5, 11 and 17.
      // The lengths go from 65 to 164, so they differ and must still be summed up as one reason.
      text += std::string(65 + i, 'x') + "\n%\n";
      text += "fits " + std::string(1, name) + std::to_string(i) + "\n%\n";
      text += "bell\a" + std::to_string(i) + "\n%\n";
    }
    text += "snow \xE2\x98\x83\n%\n";
    long_ones += 100;
    fitting += 100;
    bells += 100;
    ++snowmen;
    const std::string file(1, name);
    write_file(dir / "c" / file, text);
    write_file(dir / "c" / (file + ".dat"), index);
    std::filesystem::create_symlink(file, dir / "c" / (file + ".u8"));
  }
  // For the 26 letters that is 2600 long quotes, 2600 bells and 26 snowmen, 5226 in all, beside
  // 2600 quotes that fit.
  const std::size_t problems = long_ones + bells + snowmen;
  const auto lines_of = [](const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  // A screenful, with these lines among it.
  const auto expect_summary = [&](const std::string& err, const std::vector<std::string>& lines) {
    // Forty lines stand for a screenful. The number is an upper bound, so the wording may grow by
    // a line or two without a change here.
    EXPECT_LE(lines_of(err), 40u) << err;
    for (const auto& line : lines) EXPECT_NE(err.find(line), std::string::npos) << line << err;
  };
  const Outcome refused = tool({"import", "--dry-run", "c"});
  EXPECT_EQ(refused.exit_status, 1);
  expect_summary(
      refused.err,
      {"bbsquote-tool: " + std::to_string(long_ones) +
           ": quote is over 64 bytes long (c/a:1, c/a:7, c/a:13, ...)\n",
       "bbsquote-tool: " + std::to_string(bells) +
           ": control byte \\x07 (c/a:5, c/a:11, c/a:17, ...)\n",
       "bbsquote-tool: " + std::to_string(snowmen) +
           ": U+2603 (\xE2\x98\x83) has no form in code page 437 (c/a:601, c/b:601, c/c:601, "
           "...)\n",
       "bbsquote-tool: " + std::to_string(problems) + " in all: --list-all names each\n"});
  EXPECT_NE(refused.err.find("nothing was written: " + std::to_string(problems) + " problems"),
            std::string::npos);

  // With --skip-bad, what would be stored, and the same summary of what would not.
  const Outcome dry = tool({"import", "--dry-run", "--skip-bad", "c"});
  ASSERT_EQ(dry.exit_status, 0) << dry.err;
  EXPECT_EQ(dry.out, "would add " + std::to_string(fitting) + " quotes; left out " +
                         std::to_string(problems) + " (" + std::to_string(long_ones) +
                         " too long, " + std::to_string(bells) + " with a control character, " +
                         std::to_string(snowmen) + " with a character a quote cannot hold)\n");
  expect_summary(dry.err, {"bbsquote-tool: skipped " + std::to_string(bells) +
                               ": control byte \\x07 (c/a:5, c/a:11, c/a:17, ...)\n",
                           "bbsquote-tool: skipped " + std::to_string(files) +
                               ": the same file as one read before (c/a.u8, c/b.u8, c/c.u8, ...)\n",
                           "bbsquote-tool: skipped " + std::to_string(files) +
                               ": a fortune index (c/a.dat, c/b.dat, c/c.dat, ...)\n"});
  // --list-all names every case, a line each, for a script.
  const Outcome all = tool({"import", "--dry-run", "--skip-bad", "--list-all", "c"});
  ASSERT_EQ(all.exit_status, 0) << all.err;
  // One line for each problem, and for each of the 26 files one for its index and one for its
  // link: 5226 + 52 = 5278 lines.
  EXPECT_EQ(lines_of(all.err), problems + 2 * files) << all.err.substr(0, 2000);
  EXPECT_NE(all.err.find("bbsquote-tool: skipped c/z:599, column 5: control byte \\x07\n"),
            std::string::npos);
  // The imports here were all dry runs, so even the accepted ones left no pool.
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
}

TEST_F(Tool, ImportRecursiveSaysWhatItCouldNotLookAt) {
  init_board();
  // Deeper than a path the system takes: made and removed a level at a time, by descriptor.
  constexpr int kLevels = 2100;
  // The descriptors of the open directories, from the board down. The first is the board, the
  // second the directory deep, and each further one lies inside the one before, so that a level
  // can be made and removed without ever naming its whole path.
  std::vector<int> levels = {::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)};
  ASSERT_EQ(::mkdirat(levels.back(), "deep", 0755), 0);
  levels.push_back(::openat(levels.back(), "deep", O_RDONLY | O_DIRECTORY));
  write_file(dir / "deep" / "top.txt", "top quote\n");
  for (int i = 0; i < kLevels; ++i) {
    // Each level adds "/a", two bytes. 2100 levels make 4200 bytes, more than the 4096 that Linux
    // takes for a path, so the tool must come to a point where it cannot look further.
    ASSERT_EQ(::mkdirat(levels.back(), "a", 0755), 0);
    levels.push_back(::openat(levels.back(), "a", O_RDONLY | O_DIRECTORY));
    ASSERT_GE(levels.back(), 0);
  }
  const Outcome o = tool({"import", "--recursive", "deep"});
  // Reaching a directory that is too deep is reported as skipped and does not fail the import. The
  // quote at the top was read and stored.
  EXPECT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(o.out, "added 1 quote\n");
  // "deep" and its levels of "/a" (std::regex would recurse once a level, past the stack).
  constexpr std::string_view kHead = "bbsquote-tool: skipped deep";
  constexpr std::string_view kTail = ": File name too long\n";
  ASSERT_TRUE(o.err.starts_with(kHead) && o.err.ends_with(kTail)) << o.err.substr(0, 200);
  // What lies between the head and the tail is the part of the path below deep. The two are known
  // to be there from the assertion above, so the length cannot go below zero unless they overlap.
  const std::string_view levels_named =
      std::string_view(o.err).substr(kHead.size(), o.err.size() - kHead.size() - kTail.size());
  EXPECT_FALSE(levels_named.empty());
  EXPECT_EQ(levels_named.size() % 2, 0u);
  // The rest must consist of pairs "/a" and nothing else. How many there are is left open, as it
  // depends on the length of the path to the board.
  for (std::size_t i = 0; i < levels_named.size(); i += 2) {
    ASSERT_EQ(levels_named.substr(i, 2), "/a") << "at " << i;
  }
  // Goes from the deepest level up: closes a directory, then removes it by its name in the one
  // above. The loop stops at deep itself, which still holds top.txt and can be reached by a path
  // of normal length.
  for (std::size_t i = levels.size() - 1; i > 1; --i) {
    ::close(levels[i]);
    EXPECT_EQ(::unlinkat(levels[i - 1], "a", AT_REMOVEDIR), 0);
  }
  ::close(levels[1]);
  ::close(levels[0]);
}

// The file has 40000 lines, more than the 32767 a pool can hold, but with --unique the repeats go
// before the count is compared with the limit. One quote is left, so the import succeeds and
// reports 39999 left out.
TEST_F(Tool, ImportUniqueLeavesOutRepeatsBeforeCountingThem) {
  init_board();
  std::string copies;
  for (int i = 0; i < 40000; ++i) copies += "one line\n";
  write_file(dir / "copies.txt", copies);
  const Outcome o = tool({"import", "--unique", "copies.txt"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(o.out, "added 1 quote; left out 39999 already in the pool or repeated\n");
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"one line"}));
}

TEST_F(Tool, ImportProblemLinesShowFormatCharactersEscaped) {
  init_board();
  // A right-to-left override would turn the rest of the line around on the terminal.
  write_file(dir / "rtl.txt", "fine\nevil \xE2\x80\xAEtxt.exe\n");
  const Outcome o = tool({"import", "rtl.txt"});
  EXPECT_EQ(o.exit_status, 1);
  // Normally the character itself stands in the brackets. This one is invisible and changes the
  // direction of the text, so its code is repeated there. Column 6 follows the four letters of
  // "evil" and a blank.
  EXPECT_EQ(o.err,
            "bbsquote-tool: rtl.txt:2, column 6: U+202E (U+202E) has no form in code page 437\n"
            "bbsquote-tool: nothing was written: 1 problem; --skip-bad leaves out every quote "
            "that cannot be stored (1 quote can)\n");
}

// With --replace the files become the whole pool, so a refusal has to leave the old one complete
// and a success must swap it in one step. The last part shows that a pool too damaged for add can
// be put right in this way.
TEST_F(Tool, ImportReplaceMakesTheFilesTheWholePoolOrWritesNothing) {
  init_board();
  ASSERT_EQ(tool({"add", "old one", "old two", "old three"}).exit_status, 0);
  const std::string before = read_file(dir / "Quote.dat");
  ::chmod((dir / "Quote.dat").c_str(), 0640);
  write_file(dir / "new.txt", "new one\nnew two\nnew one\n");
  write_file(dir / "empty.txt", "\n  \n");
  write_file(dir / "bad.txt", "fine\nsnow\xE2\x98\x83\n");
  std::string too_many;
  // The condition includes kMaxPoolSize, so the file has one line more than a pool can hold and is
  // refused for that one.
  for (int i = 0; i <= kMaxPoolSize; ++i) too_many += "q" + std::to_string(i) + "\n";
  write_file(dir / "many.txt", too_many);
  struct Refused {
    std::vector<std::string> args;
    std::string last_line;
  };
  // An import without any quote is refused, as it would leave an empty pool. In the second case
  // the three lines of new.txt and "fine" could be stored, hence the four in the message; the one
  // bad line still stops them.
  const Refused refusals[] = {
      {{"empty.txt"}, "bbsquote-tool: no quote to replace the pool with (nothing was written)\n"},
      {{"new.txt", "bad.txt"},
       "bbsquote-tool: nothing was written: 1 problem; --skip-bad leaves out every quote that "
       "cannot be stored (4 quotes can)\n"},
      {{"many.txt"}, "bbsquote-tool: nothing was written: 1 problem\n"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.args.front());
    std::vector<std::string> args = {"import", "--replace"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const Outcome o = tool(args);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_TRUE(o.err.ends_with(r.last_line)) << o.err;
    EXPECT_EQ(read_file(dir / "Quote.dat"), before);
  }

  const Outcome dry = tool({"import", "--replace", "--dry-run", "new.txt"});
  // Without --unique the repeated line counts, so the new pool would have three quotes. With it,
  // in the next command, there are two.
  EXPECT_EQ(dry.out, "would replace the pool of 3 quotes with 3 quotes\n");
  EXPECT_EQ(read_file(dir / "Quote.dat"), before);
  const Outcome replaced = tool({"import", "--replace", "--unique", "new.txt"});
  ASSERT_EQ(replaced.exit_status, 0) << replaced.err;
  EXPECT_EQ(replaced.out,
            "replaced the pool of 3 quotes with 2 quotes; left out 1 already in the pool or "
            "repeated\n");
  EXPECT_EQ(listed(), (std::vector<std::string>{"new one", "new two"}));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Quote.dat").c_str(), &st), 0);
  // The mode that was set before the first command is still there, although the pool is a new file
  // by now.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The generator, reading without a lock all the while, always finds a whole pool.
  std::atomic<bool> done{false};
  std::atomic<int> runs{0}, bad_runs{0};
  std::thread reader([&] {
    // The reader counts its runs, because the loop below goes on until there were enough of them.
    // As in the test of the writers, error.dat is looked for because the generator's status alone
    // does not show a failure.
    for (; !done; ++runs) {
      const Outcome o = testing::run_process(launch_in(dir.path(), {BBSQUOTE_BINARY}));
      if (o.exit_status != 0 || std::filesystem::exists(dir / "error.dat")) ++bad_runs;
    }
  });
  // Replaces the pool with two different contents in turn until the reader has made 30 runs. The
  // bound of 1000 ends the loop if the generator does not get on. The text for standard input is
  // given in both cases and matters only where the argument is "-".
  for (int i = 0; runs < 30 && i < 1000; ++i) {
    EXPECT_EQ(
        tool({"import", "--replace", i % 2 == 0 ? "new.txt" : "-"}, "from stdin\n").exit_status, 0);
  }
  done = true;
  reader.join();
  EXPECT_GE(runs, 30);
  EXPECT_EQ(bad_runs, 0);

  // A pool that is not whole records is mended by replacing it.
  write_file(dir / "Quote.dat", std::string(100, 'x'));
  // The old file has 100 bytes, one whole record and a rest. The message counts whole records, so
  // it speaks of one quote.
  EXPECT_EQ(tool({"import", "--replace", "new.txt"}).out,
            "replaced the pool of 1 quote with 3 quotes\n");
  // And so is one far over the limit, which is not read.
  std::filesystem::resize_file(dir / "Quote.dat", 1u << 30);
  const Outcome over = tool({"import", "--replace", "new.txt"});
  EXPECT_EQ(over.exit_status, 0) << over.err;
  // 2^30 bytes divided by 64 are 16777216 records. The number comes from the size of the file and
  // not from reading it.
  EXPECT_EQ(over.out, "replaced the pool of 16777216 quotes with 3 quotes\n");
  EXPECT_EQ(listed(), (std::vector<std::string>{"new one", "new two", "new one"}));
  // WELCOME4.ANS comes from the reader's runs of the generator. There is no error.dat, so none of
  // those runs failed, and no temporary file is left.
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"Quote.ctl", "Quote.dat", "WELCOME4.ANS", "bad.txt",
                                      "bbsquote-tool.lock", "empty.txt", "many.txt", "new.txt"}));
}

// First the answers when there is no log, which must not create one; then what is shown of a log;
// then the clearing, while a run is adding its line.
TEST_F(Tool, LogShowsTheLastFailuresAndClearEmptiesItUnderTheGeneratorsLock) {
  init_board();
  EXPECT_EQ(tool({"log"}).out, "error.dat does not exist: no failed run logged\n");
  EXPECT_EQ(tool({"log", "--clear"}).out, "error.dat does not exist: nothing to clear\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "error.dat"));
  std::string log;
  for (int i = 1; i <= 12; ++i) log += "ERROR Can Not Find Quote.dat " + std::to_string(i) + "\r\n";
  write_file(dir / "error.dat", log + "ERROR \x1B[2J\r\n");
  const Outcome shown = tool({"log", "-n", "2"});
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_EQ(shown.out,
            "error.dat holds 13 lines of failed runs; the last 2:\n"
            "ERROR Can Not Find Quote.dat 12\n"
            "ERROR \\x1B[2J\n");
  EXPECT_TRUE(tool({"log"}).out.starts_with(
      "error.dat holds 13 lines of failed runs; the last 10:\nERROR Can Not Find Quote.dat 4\n"));
  EXPECT_EQ(tool({"log", "--clear", "-n", "3"}).exit_status, 2);
  ::chmod((dir / "error.dat").c_str(), 0604);

  // A run that holds the log's lock adds its line before the clear, not into a file gone.
  testing::RangeLock lock(dir / "error.dat");
  // The test takes the part of a run that has the lock and has not written yet. Its descriptor is
  // opened before the clear starts, as a real run's would be.
  ASSERT_TRUE(lock.held());
  const int held = ::open((dir / "error.dat").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(held, 0);
  Outcome cleared;
  std::thread clear([&] { cleared = tool({"log", "--clear"}); });
  // Gives the clear time to reach the lock. If it were slower the result would be the same, since
  // the lock is let go only after the line is written.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string late = "ERROR Can Not Find Quote.ctl\r\n";
  ASSERT_EQ(::write(held, late.data(), late.size()), static_cast<ssize_t>(late.size()));
  ::close(held);
  lock.release();
  clear.join();
  EXPECT_EQ(cleared.exit_status, 0) << cleared.err;
  // 13 lines and the late one make 14, so the clear counted after it had the lock. The log is
  // emptied and not removed, and the mode set above is kept.
  EXPECT_EQ(cleared.out, "cleared error.dat (it held 14 lines)\n");
  EXPECT_EQ(read_file(dir / "error.dat"), "");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "error.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(tool({"log"}).out, "error.dat is empty: no failed run logged\n");
}

// A variable of the environment the tool is started in, put back as it was at the end.
class ScopedVariable {
 public:
  // Sets the variable, or removes it if the value is nullopt, and remembers what was there. The
  // environment belongs to the whole process, so the tool started meanwhile inherits the change.
  // The name is kept as a pointer and not copied, so it must live as long as the object, as a
  // string literal does.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // An empty optional means that the variable did not exist before. It is then removed and not
    // set to an empty string, which a program could tell apart.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, perhaps over a newer one, so copying is
  // ruled out.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// edit with an editor that is a script of the test's: it notes the file it was given, its mode
// and its text beside itself, then runs `action` on it ($1) in the board's directory.
class Edit : public Tool {
 protected:
  // Prepares a board of two quotes and the directory that TMPDIR names. The members below have set
  // the variables by now, as they are built before SetUp is called. If an assertion fails here,
  // GoogleTest does not run the body of the test.
  void SetUp() override {
    std::filesystem::create_directory(temporary);
    init_board();
    ASSERT_EQ(tool({"add", "first", "café second"}).exit_status, 0);
  }
  // Installs the script under the given variable. The file is named after the variable, so EDITOR
  // and VISUAL can have different scripts at once, while a second call for the same variable
  // writes over the first script. The action runs in the board's directory, as the tool was
  // started there.
  void editor(const std::string& action, const char* variable = "EDITOR") {
    const std::filesystem::path script = scripts / (std::string(variable) + ".sh");
    // The path is appended to given, so this file is a history of all runs, while mode and seen
    // hold the last run alone. If one of these steps fails the script ends with 99, a status no
    // action uses, so a fault of the test's own is not mistaken for the tool's.
    write_file(script, "#!/bin/sh\ncd '" + scripts.path().string() +
                           "' && echo \"$1\" >> given && stat -c %a \"$1\" > mode && "
                           "cp \"$1\" seen && cd '" +
                           dir.path().string() + "' || exit 99\n" + action + "\n");
    ::chmod(script.c_str(), 0755);
    variables.emplace_back(std::make_unique<ScopedVariable>(variable, script.string()));
  }
  // The paths the editor was given, oldest first. The last element belongs to the latest run, and
  // the length says how often the editor was started.
  std::vector<std::string> given() {
    std::vector<std::string> paths;
    std::istringstream in(read_file(scripts / "given"));
    for (std::string line; std::getline(in, line);) paths.push_back(line);
    return paths;
  }
  TempDir scripts;
  // The order of these members matters, as they are built from top to bottom: this path needs
  // scripts, and tmpdir below needs this path. The directory itself is made in SetUp.
  std::filesystem::path temporary = scripts / "tmp";
  ScopedVariable tmpdir{"TMPDIR", temporary.string()};
  // Removes a VISUAL that the suite may have been started with, so that it cannot win over a
  // test's EDITOR. It is declared before variables and therefore destroyed after them, so the
  // caller's own value is the last to be put back.
  ScopedVariable visual{"VISUAL", std::nullopt};
  std::vector<std::unique_ptr<ScopedVariable>> variables;
};

TEST_F(Edit, TheEditedTextBecomesThePoolThroughAPrivateFileLeftNowhere) {
  // This editor would make the command fail. As VISUAL is set as well, in the next line, success
  // shows that VISUAL is preferred.
  editor("exit 1");
  editor("printf 'third\\n' >> \"$1\"", "VISUAL");
  const std::string before = read_file(dir / "Quote.dat");
  const Outcome o = tool({"edit"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(o.out, "replaced the pool of 2 quotes with 3 quotes\n");
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "café second", "third"}));
  // What the editor saw is the pool as a text export, in UTF-8 and one quote to a line. The file
  // had mode 600, lay below TMPDIR, and is gone afterwards together with its directory.
  EXPECT_EQ(read_file(scripts / "seen"), "first\ncafé second\n");
  EXPECT_EQ(read_file(scripts / "mode"), "600\n");
  ASSERT_EQ(given().size(), 1u);
  EXPECT_TRUE(given()[0].starts_with(temporary.string() + "/")) << given()[0];
  EXPECT_EQ(testing::names_in(temporary), std::vector<std::string>{});

  // An editor that changes nothing, or what gives the same pool, writes nothing.
  const std::string edited = read_file(dir / "Quote.dat");
  // The second action puts blanks around a quote. They are trimmed when the text is read back, so
  // the pool that comes out is the same and must not be rewritten either.
  for (const std::string action : {"true", "sed -i 's/^third$/  third  /' \"$1\""}) {
    SCOPED_TRACE(action);
    editor(action, "VISUAL");
    // A rewrite would put a new file in the old one's place.
    const auto inode = [&] {
      struct stat st {};
      EXPECT_EQ(::stat((dir / "Quote.dat").c_str(), &st), 0);
      return st.st_ino;
    };
    const ino_t was = inode();
    const Outcome same = tool({"edit"});
    EXPECT_EQ(same.exit_status, 0) << same.err;
    EXPECT_EQ(same.out, "no change: the pool is as it was\n");
    EXPECT_EQ(read_file(dir / "Quote.dat"), edited);
    EXPECT_EQ(inode(), was);
  }
  EXPECT_NE(edited, before);

  editor("printf 'last\\n%%\\n' >> \"$1\"", "VISUAL");
  ASSERT_EQ(tool({"edit", "--format", "fortune"}).exit_status, 0);
  // Here seen shows the other format, with a % after each quote. The action's %% is printf's way
  // to write one %, so the editor adds a whole fortune.
  EXPECT_EQ(read_file(scripts / "seen"), "first\n%\ncafé second\n%\nthird\n%\n");
  EXPECT_EQ(listed().back(), "last");

  editor("exit 3", "VISUAL");
  const Outcome failed = tool({"edit"});
  // A status other than 0 from the editor discards the text, whatever was written to it. The
  // message names the command, and the temporary directory is empty again.
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.err, "bbsquote-tool: the editor (" + (scripts / "VISUAL.sh").string() +
                            ") ended with status 3; nothing was changed\n");
  EXPECT_EQ(testing::names_in(temporary), std::vector<std::string>{});
}

// A text with faults is not thrown away at once: the tool lists the problems, keeps the pool and
// asks. The test answers in each of the ways possible and looks at the pool and the temporary file
// each time.
TEST_F(Edit, ProblemsAskToEditAgainOrDiscard) {
  // The first edit adds a quote too long and a line that is no text; the next one mends both.
  editor(
      "if [ -e mended ]; then sed -i '/^x/d; s/\\xff//' \"$1\"; "
      "else touch mended; printf '%s\\nbad \\377\\n' "
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx >> \"$1\"; fi");
  const std::string before = read_file(dir / "Quote.dat");
  // The answers to the question: d; the end of the input, which counts as discarding; and first a
  // word that is no answer, then a D in upper case with blanks in front.
  for (const char* input : {"d\n", "", "what\n  D\n"}) {
    SCOPED_TRACE(testing::escaped(input));
    // The mark tells the script whether it ran before. Without its removal the editor would mend
    // the text in the first run of the next round, and there would be nothing to ask about.
    std::filesystem::remove(dir / "mended");
    const Outcome o = tool({"edit"}, input);
    EXPECT_EQ(o.exit_status, 1);
    const std::string file = given().back();
    const std::string problems =
        "bbsquote-tool: " + file + ":4: not valid UTF-8 at byte 5\n" + "bbsquote-tool: " + file +
        ":3: quote is 70 bytes long; the limit is 64\n" +
        "bbsquote-tool: 2 problems in the edited text; the pool is as it was\n" +
        "(e)dit again, (d)iscard? ";
    EXPECT_TRUE(o.err.starts_with(problems)) << o.err;
    EXPECT_TRUE(o.err.ends_with("bbsquote-tool: the edit was discarded; the pool is as it was\n"))
        << o.err;
    EXPECT_EQ(read_file(dir / "Quote.dat"), before);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  std::filesystem::remove(dir / "mended");
  // The second run of the script finds the mark, deletes the long line and takes the byte 0xFF out
  // of the other. What is left is "bad", whose blank at the end is trimmed.
  const Outcome again = tool({"edit"}, " e\n");
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "café second", "bad"}));
  EXPECT_EQ(given()[given().size() - 1], given()[given().size() - 2]);  // the same file again

  editor("printf '\\n' > \"$1\"");
  // The action leaves a single empty line, which is no quote. A pool without quotes is refused as
  // a problem of the text, and as no answer follows on the input, the edit is discarded.
  const Outcome emptied = tool({"edit"});
  EXPECT_EQ(emptied.exit_status, 1);
  EXPECT_TRUE(emptied.err.starts_with("bbsquote-tool: " + given().back() +
                                      ": no quote; a pool needs one at least\n"))
      << emptied.err;
  EXPECT_EQ(listed().size(), 3u);
}

// While the editor is open another command may change the pool, and the edited text was made from
// the older one. The tool must notice this when it comes back and must not put the old quotes over
// the new.
TEST_F(Edit, APoolChangedWhileTheEditorRanIsNotWrittenOver) {
  // The editor's own run of the tool gets through: edit holds no lock meanwhile.
  editor(testing::shell_command(BBSQUOTE_TOOL) + " add 'added meanwhile' && echo mine >> \"$1\"");
  const Outcome o = tool({"edit"});
  EXPECT_EQ(o.exit_status, 1);
  const std::string file = given().back();
  EXPECT_EQ(o.err,
            "bbsquote-tool: Quote.dat was changed by another program while the editor "
            "ran, so it was not written over; the edited text is kept in " +
                file + "\n");
  // The user's work is not lost: unlike after the other failures, the temporary file stays and the
  // message names it. The quote added meanwhile is not in it, but is in the pool.
  EXPECT_EQ(read_file(file), "first\ncafé second\nmine\n");
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "café second", "added meanwhile"}));
}

TEST_F(Edit, AQuoteTheLocaleCannotShowIsRefusedBeforeTheEditorRuns) {
  const std::string locales = BBSQUOTE_LATIN1_LOCPATH;
  if (!std::filesystem::exists(locales + "/en_US.ISO-8859-1")) {
    GTEST_SKIP() << "no Latin-1 locale: localedef did not make one (ctest's latin1_locale)";
  }
  ASSERT_EQ(tool({"add", "a █ block"}).exit_status, 0);
  // The action does nothing. What matters is that the script would write to given if it were
  // started, and the test demands that this file does not exist.
  editor("true");
  Launch l =
      launch_in(dir.path(), {"/usr/bin/env", "LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"});
  for (const auto& word : testing::emulated({BBSQUOTE_TOOL, "edit"})) l.argv.push_back(word);
  const Outcome o = testing::run_process(l);
  EXPECT_EQ(o.exit_status, 1);
  // The first two quotes can be shown in Latin-1 and the third cannot. Editing without it would
  // lose the quote or change it when the text is read back, so the command stops before a file is
  // made.
  EXPECT_EQ(o.err,
            "bbsquote-tool: quote 3: byte 0xDB has no form in ISO-8859-1\n"
            "bbsquote-tool: nothing was edited: 1 problem; --raw edits the bytes as they are\n");
  EXPECT_FALSE(std::filesystem::exists(scripts / "given"));
  EXPECT_EQ(testing::names_in(temporary), std::vector<std::string>{});
}

TEST_F(Edit, TheTextIsReadBackOnlyFromTheDirectoryMadeForIt) {
  write_file(scripts / "secret", "root's own\n");
  const std::string before = read_file(dir / "Quote.dat");
  struct Case {
    std::string action;  // what the editor, or someone meanwhile, does to the file at $1
    std::string error;   // after "bbsquote-tool: " and the file's path; empty: no change
  };
  // In the rows with an error, something other than the tool's own file stands at the path when
  // the editor ends: a link, a FIFO, or a file of another user. The rows with an empty error
  // either remove the file or move its whole directory aside.
  const Case cases[] = {
      {"rm \"$1\"", ""},
      {"rm \"$1\" && ln -s '" + (scripts / "secret").string() + "' \"$1\"",
       " is a link now; it is not read"},
      {"rm \"$1\" && mkfifo \"$1\"", " is no regular file now; it is not read"},
      {"cp '" + (scripts / "secret").string() + "' \"$1\" && chown 65534 \"$1\"",
       " belongs to the user 65534 now; it is not read"},
      // The name of the directory taken over: what is read is still the text that was made.
      {"d=$(dirname \"$1\") && mv \"$d\" \"$d.old\" && mkdir \"$d\" && echo theirs > \"$1\"", ""},
  };
  std::vector<std::string> not_run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // Giving a file to another user needs root. The case is recognised by the command in it, noted
    // for the skip at the end, and the others go on.
    if (c.action.find("chown") != std::string::npos && ::geteuid() != 0) {
      not_run.push_back(c.action);
      continue;
    }
    editor(c.action);
    const Outcome o = tool({"edit"});
    const std::string file = given().back();
    // Three results are possible. Where the file was removed, the command fails and says so. Where
    // the directory was moved aside and replaced, the tool still reads the text it made, finds no
    // change, and succeeds. In the remaining cases it refuses with the error given.
    if (c.action.starts_with("rm \"$1\"") && c.error.empty()) {
      EXPECT_EQ(o.exit_status, 1);
      EXPECT_EQ(o.err, "bbsquote-tool: the editor removed " + file + "; nothing was changed\n");
    } else if (c.error.empty()) {
      EXPECT_EQ(o.exit_status, 0) << o.err;
      EXPECT_EQ(o.out, "no change: the pool is as it was\n");
    } else {
      EXPECT_EQ(o.exit_status, 1);
      EXPECT_EQ(o.err, "bbsquote-tool: " + file + c.error + "\n");
    }
    EXPECT_EQ(read_file(dir / "Quote.dat"), before);
    for (const auto& name : testing::names_in(temporary)) {
      std::filesystem::remove_all(temporary / name);  // what the taken-over name left
    }
  }
  EXPECT_EQ(read_file(scripts / "secret"), "root's own\n");

  // A directory others may rename in is not used at all: they could hand the editor any file.
  editor("echo edited >> \"$1\"");
  for (const std::filesystem::perms writable :
       {std::filesystem::perms::others_write, std::filesystem::perms::group_write}) {
    // Adds the one permission, tries, and takes it away again below, so that the second round
    // tests the group's right alone and not both together.
    std::filesystem::permissions(temporary, writable, std::filesystem::perm_options::add);
    const Outcome refused = tool({"edit"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, "bbsquote-tool: " + temporary.string() +
                               " can be written by other users and has no sticky bit, so the "
                               "text to edit is not put there: set TMPDIR to a directory of "
                               "your own\n");
    std::filesystem::permissions(temporary, writable, std::filesystem::perm_options::remove);
  }
  // /tmp's sticky bit keeps every name to the user who made it.
  std::filesystem::permissions(temporary,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  const Outcome sticky = tool({"edit"});
  // With the sticky bit even a directory that all may write to is accepted, because there only the
  // owner of a file, the owner of the directory or root can rename or remove it. The edit goes
  // through and leaves nothing behind.
  EXPECT_EQ(sticky.exit_status, 0) << sticky.err;
  EXPECT_EQ(listed().back(), "edited");
  EXPECT_EQ(testing::names_in(temporary), std::vector<std::string>{});
  if (!not_run.empty()) GTEST_SKIP() << "cases for a run as root, not run: " << joined(not_run);
}

// If neither variable is set, the tool looks along PATH for sensible-editor first and then for vi.
// The rows offer both, one and none.
TEST_F(Edit, WithoutVisualOrEditorTheSystemsChoiceThenVi) {
  const std::vector<std::string> table_of_fallbacks[] = {{"sensible-editor", "vi"}, {"vi"}, {}};
  for (const auto& present : table_of_fallbacks) {
    SCOPED_TRACE(present.empty() ? "none" : present.front());
    // The number of programs present tells the directories apart: bin2, bin1 and bin0. Each round
    // gets a fresh one, so a script of an earlier round is not found.
    const std::filesystem::path bin = scripts / ("bin" + std::to_string(present.size()));
    std::filesystem::create_directory(bin);
    for (const auto& name : present) {
      // The script uses echo alone, which is built into the shell, because PATH will hold this one
      // directory and no other program could be found. It notes its own name, so the test can see
      // which one was started.
      write_file(bin / name, "#!/bin/sh\necho " + name + " >> '" + (scripts / "ran").string() +
                                 "' && echo added by " + name + " >> \"$1\"\n");
      ::chmod((bin / name).c_str(), 0755);
    }
    // PATH is set for the whole test process until the round ends. The tool itself is started by
    // its full path and the scripts name /bin/sh, so neither depends on it.
    const ScopedVariable path("PATH", bin.string());
    const ScopedVariable no_editor("EDITOR", std::nullopt);
    std::filesystem::remove(scripts / "ran");
    const Outcome o = tool({"edit"});
    if (present.empty()) {
      EXPECT_EQ(o.exit_status, 1);
      EXPECT_EQ(o.err,
                "bbsquote-tool: no editor to run: set VISUAL or EDITOR to your editor's command "
                "(neither sensible-editor nor vi is on this system)\n");
      EXPECT_FALSE(std::filesystem::exists(scripts / "ran"));
    } else {
      EXPECT_EQ(o.exit_status, 0) << o.err;
      // One line with the first name shows that this program ran and that the other, though
      // present, was not tried after it.
      EXPECT_EQ(read_file(scripts / "ran"), present.front() + "\n");
      EXPECT_EQ(listed().back(), "added by " + present.front());
    }
    EXPECT_EQ(testing::names_in(temporary), std::vector<std::string>{});
  }
}

TEST_F(Edit, ATermSignalEndsTheEditorWithAllItStartedAndLeavesNoText) {
  // The editor starts a helper of its own, notes both, and waits.
  const std::filesystem::path noted = scripts / "pids";
  // The numbers of both processes are written under another name and then moved into place. The
  // test waits for the final name, so it cannot read a file with one of them missing. The wait at
  // the end keeps the editor alive until the signal.
  editor("sleep 300 & echo $! > '" + noted.string() + ".new' && echo $$ >> '" + noted.string() +
         ".new' && mv '" + noted.string() + ".new' '" + noted.string() + "' && wait");
  const pid_t pid = testing::start_process(launch_in(dir.path(), {BBSQUOTE_TOOL, "edit"}));
  // Waits up to 2000 × 10 ms, 20 seconds, for the editor to start. The assertion that follows
  // tells a slow start apart from the failures the test is about.
  for (int i = 0; i < 2000 && !std::filesystem::exists(noted); ++i) ::usleep(10'000);
  ASSERT_TRUE(std::filesystem::exists(noted)) << "the editor did not start";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The tool must end by the signal itself and not with a status of its own, so that whoever
  // started it can see why it ended. The signal went to the tool alone; ending the editor and its
  // helper is the tool's task.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(testing::names_in(temporary), std::vector<std::string>{});
  std::istringstream pids(read_file(noted));
  for (pid_t started; pids >> started;) {
    SCOPED_TRACE(started);
    // Ended, if perhaps not yet reaped by whoever inherited it.
    bool running = true;
    // Looks for up to 10 seconds at each process. A process that has ended but was not collected
    // yet still has its number, so kill with 0 would find it; its state in /proc is then Z, and
    // that counts as ended.
    for (int i = 0; i < 1000 && running; ++i) {
      const std::string stat =
          ::kill(started, 0) == 0 ? read_file("/proc/" + std::to_string(started) + "/stat") : "";
      running = !stat.empty() && stat.find(") Z ") == std::string::npos;
      if (running) ::usleep(10'000);
    }
    EXPECT_FALSE(running);
    // A process that is still there would sleep for up to five minutes after the test. It is ended
    // here, once the failure has been recorded.
    if (running) ::kill(started, SIGKILL);
  }
}

TEST_F(Edit, ATermSignalWhileTheToolAsksLeavesNoText) {
  // The byte 0xFF makes the text invalid, so the tool comes to its question and waits there for an
  // answer that this test never gives.
  editor("echo 'bad \\377' >> \"$1\"");
  // Long after the editor is done, at the question; a signal that came sooner, while the
  // editor ran, must leave nothing either.
  Launch l = launch_in(dir.path(), {BBSQUOTE_TOOL, "edit"});
  l.terminal = true;
  l.signals = {{std::chrono::milliseconds(1500), SIGTERM}};
  const Outcome o = testing::run_process(l);
  // The tool ends by the signal as it does while the editor runs, and here the question on the
  // terminal proves how far it had come.
  EXPECT_EQ(o.signal, SIGTERM) << o.terminal;
  EXPECT_NE(o.terminal.find("(e)dit again, (d)iscard? "), std::string::npos) << o.terminal;
  EXPECT_EQ(testing::names_in(temporary), std::vector<std::string>{});
}

// Follows a small pool through replace and search to an import with --unique. Letters outside
// ASCII are used throughout, since the comparisons have to work on them too.
TEST_F(Tool, ReplaceSearchAndUniqueImport) {
  init_board();
  ASSERT_EQ(tool({"add", "The Dusty Modem", "café society", "third"}).exit_status, 0);
  const Outcome replaced = tool({"replace", "3", "CAFÉ au lait"});
  EXPECT_EQ(replaced.exit_status, 0) << replaced.err;
  // Replace prints the quote that was there before, so a wrong number can be put right from the
  // output. The next line tries 65 bytes, one over the limit, which is refused.
  EXPECT_EQ(replaced.out, "was 3  third\n");
  EXPECT_EQ(tool({"replace", "2", std::string(65, 'x')}).exit_status, 1);

  const Outcome found = tool({"search", "Café"});
  EXPECT_EQ(found.exit_status, 0);
  // The search ignores case, and for É and é as well: "Café" finds both "café society" and "CAFÉ
  // au lait". The numbers are those of the list.
  EXPECT_EQ(found.out, "2  café society\n3  CAFÉ au lait\n");
  const Outcome none = tool({"search", "baud"});
  // No match gives status 1 and no message, as grep does, so a script can tell from the status
  // alone.
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");

  // Of the five lines, "new one" comes twice and two are in the pool already, one of them with
  // blanks around it that are trimmed before the comparison. Two quotes are added and three left
  // out.
  write_file(dir / "more.txt", "new one\nThe Dusty Modem\nnew one\n  café society  \nnew two\n");
  const Outcome unique = tool({"import", "--unique", "more.txt"});
  EXPECT_EQ(unique.exit_status, 0) << unique.err;
  EXPECT_EQ(unique.out, "added 2 quotes; left out 3 already in the pool or repeated\n");
  EXPECT_EQ(listed(), (std::vector<std::string>{"The Dusty Modem", "café society", "CAFÉ au lait",
                                                "new one", "new two"}));
}

// A shell command line run in the board's directory, "$@" standing for the program (behind
// the emulator where it needs one).
Outcome shell_in(const TempDir& dir, const std::string& script) {
  // With sh -c the first word after the script becomes $0, here "sh", and the words after it
  // become "$@". The tool's command is passed in that way, so it needs no quoting inside the
  // script.
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  for (auto& word : testing::emulated({BBSQUOTE_TOOL})) argv.push_back(std::move(word));
  return testing::run_process(launch_in(dir.path(), std::move(argv)));
}

// An ordinary target is replaced by a new file under the same name. For a FIFO that would be
// wrong, as its reader would get nothing, so the tool has to open it and write into it.
TEST_F(Tool, WhatIsNoRegularFileIsWrittenThroughNotReplaced) {
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  // A FIFO with a reader gets the export as a pipe would, and stays a FIFO.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // With O_NONBLOCK the open for reading succeeds although nobody writes yet. The reader is then
  // in place before the tool opens its end, and the short text waits in the pipe's buffer until it
  // is read below.
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Outcome piped = tool({"export", "fifo"});
  char buffer[64];
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(piped.exit_status, 0) << piped.err;
  // A failed read gives -1. It is turned into 0 and so into an empty string, which fails the
  // comparison plainly and does not become a huge length.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "a quote\n");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // One that nothing reads is a message, not a hang.
  const Outcome lonely = tool({"export", "fifo"});
  EXPECT_EQ(lonely.signal, 0) << "hung";
  EXPECT_EQ(lonely.exit_status, 1);
  EXPECT_EQ(lonely.err,
            "bbsquote-tool: fifo: a FIFO that nothing reads from; nothing was written\n");
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"Quote.ctl", "Quote.dat", "bbsquote-tool.lock", "fifo"}));
}

TEST_F(Tool, DevicesAreWrittenThroughAndADiskNever) {
  // Making device files and mounting need root. The later skip, for status 99, covers systems
  // where root is not allowed to do it either.
  if (::geteuid() != 0) GTEST_SKIP() << "a private mount namespace with its own /dev needs root";
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  // Devices, in a mount namespace of their own, with a /dev of its own: the system's is never
  // at stake.
  const Outcome o = shell_in(
      dir,
      "unshare -m true || exit 99; unshare -m sh -c '"
      "mount --make-rprivate / && mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 &&"
      " ln -s /proc/self/fd/1 /dev/stdout || exit 99;"
      " \"$@\" export /dev/null; echo \"null $?\";"
      " \"$@\" export /dev/stdout | cat > piped.txt; echo \"stdout $?\";"
      " mknod -m 600 /dev/disk b 7 0 && \"$@\" export /dev/disk; echo \"disk $?\"; rm /dev/disk;"
#ifdef BBSQUOTE_HAVE_PNG
      " \"$@\" preview --png /dev/stdout | cat > piped.png; echo \"png $?\";"
#else
      " echo png 0;"
#endif
      " test -c /dev/null && echo \"null is a device\";"
      " test -L /dev/stdout && echo \"stdout is a link\"; ls -A /dev"
      "' sh \"$@\"");
  if (o.exit_status == 99) GTEST_SKIP() << "no mount namespace here: " << o.err;
  // Behind a pipe, $? is the status of cat and not of the tool, so for these two the files read
  // below are the real test. The listing of /dev at the end holds just the null device and the
  // link, so no temporary file was left beside them.
  EXPECT_EQ(o.out,
            "null 0\nstdout 0\ndisk 1\npng 0\nnull is a device\nstdout is a link\nnull\nstdout\n")
      << o.err;
  // A disk is never written over, whatever is typed.
  EXPECT_EQ(o.err, "bbsquote-tool: /dev/disk: a block device (a disk); nothing was written\n");
  EXPECT_EQ(read_file(dir / "piped.txt"), "a quote\n");
#ifdef BBSQUOTE_HAVE_PNG
  EXPECT_EQ(read_file(dir / "piped.png").substr(0, 4), "\x89PNG");
#endif
}

TEST_F(Tool, ALinkInADirectoryOthersCanChangeIsNotFollowed) {
  // The board's path to the bulletin leads through two directories, pub and bbs. The first is made
  // writable to everyone below, so the second can be exchanged by others even though they cannot
  // write to the board itself.
  init_board("C:\\PUB\\BBS\\W.ANS");
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  std::filesystem::create_directories(dir / "pub" / "bbs");
  ::chmod((dir / "pub").c_str(), 0777);
  // Only a warning while the directory is real.
  Outcome o = tool({"check"});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_NE(o.out.find("warn  directory pub on the way to the bulletin can be changed by other "
                       "users: a link they put there stops every run\n"),
            std::string::npos)
      << o.out;
  // Then someone puts the board's directory aside and a link to one of root's in its place.
  std::filesystem::create_directory(dir / "secret");
  // Renaming needs the right to write in pub and nothing more. From here on, the path that was
  // just a risk leads into another directory, and the warning of check becomes a failure.
  std::filesystem::rename(dir / "pub" / "bbs", dir / "pub" / "bbs.old");
  std::filesystem::create_directory_symlink(dir / "secret", dir / "pub" / "bbs");
  const std::string refusal =
      "pub/bbs is a symbolic link in a directory other users can change (pub): it could point "
      "anywhere, so it is not written through";
  // Check and export must give the same reason, one with the remedy added. The directory behind
  // the link is looked at afterwards, and nothing may have been written there.
  o = tool({"check"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_NE(o.out.find("FAIL  " + refusal +
                       ": rm pub/bbs, and put the file itself there, or keep the path out of pub\n"),
            std::string::npos)
      << o.out;
  o = tool({"export", "pub/bbs/quotes.txt"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_EQ(o.err, "bbsquote-tool: " + refusal + "\n");
  EXPECT_EQ(testing::names_in(dir / "secret"), std::vector<std::string>{});
  // A link of the user's own, in a directory of their own, is followed.
  std::filesystem::create_directory_symlink(dir / "secret", dir / "mine");
  // This link too leads to the directory secret, so it is not the target that made the difference
  // but who could have placed the link.
  o = tool({"export", "mine/quotes.txt"});
  EXPECT_EQ(o.exit_status, 0) << o.err;
  EXPECT_EQ(read_file(dir / "secret" / "quotes.txt"), "a quote\n");
}

// How the link rule names a link that a neighbour of the board's group could have placed: by its
// owner where the test could give it one, else by the directory anyone of the group may change.
std::string others_link(const std::string& link, const std::string& directory,
                        const std::string& not_done) {
  // As root the test gives the link to another user, and the message speaks of that owner.
  // Otherwise the link belongs to the runner, and what makes it doubtful is the directory, which
  // the group may change.
  if (::geteuid() == 0) {
    return link + " is a symbolic link owned by another user (uid " +
           std::to_string(testing::kNeighbourUid) + "): it could point anywhere, so it is not " +
           not_done;
  }
  return link + " is a symbolic link in a directory other users can change (" + directory +
         "): it could point anywhere, so it is not " + not_done;
}

// What check says to do about such a link.
std::string others_link_remedy(const std::string& link, const std::string& directory) {
  // The advice follows the same distinction. Where the owner was the reason, a link of one's own
  // is a way out; where the directory was, it is not, and the path has to avoid that directory.
  return ": rm " + link + ", and put the file itself there, " +
         (::geteuid() == 0 ? "or a link of your own" : "or keep the path out of " + directory);
}

TEST_F(Tool, ANeighboursLinkAtAnInputIsNamedAndNeverRead) {
  TempDir elsewhere;
  const auto secret = shared_board_beside_a_secret(elsewhere);
  // The real pool is kept under another name, since it is put back later. The rest of the test
  // needs a board that is whole but for the one file in question.
  std::filesystem::rename(dir / "Quote.dat", dir / "aside");
  testing::neighbours_link(secret, dir / "Quote.dat");
  const std::string refusal = others_link("Quote.dat", ".", "read through");
  Outcome o = tool({"check"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_NE(o.out.find("FAIL  " + refusal + others_link_remedy("Quote.dat", ".") + "\n"),
            std::string::npos)
      << o.out;
  // The failure must not quote what is behind the link. The marker is looked for in the output
  // here and after each command below.
  EXPECT_EQ(o.out.find("SECRET"), std::string::npos) << o.out;
  // Three commands that read the pool for different ends: to show it, to write a file, and to
  // search it for the marker itself. They share one rule and one message.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"list"}, {"export", "out.txt"}, {"search", "SECRET"}}) {
    SCOPED_TRACE(command.front());
    o = tool(command);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, "bbsquote-tool: " + refusal + "\n");
    EXPECT_EQ(o.out.find("SECRET"), std::string::npos) << o.out;
  }
  // An export might have failed only after it had copied something. No file of the board may hold
  // the marker, whatever its name.
  EXPECT_FALSE(testing::any_file_holds(dir.path(), "SECRET"));
  // The log is read under the same rule.
  std::filesystem::remove(dir / "Quote.dat");
  std::filesystem::rename(dir / "aside", dir / "Quote.dat");
  testing::neighbours_link(secret, dir / "error.dat");
  o = tool({"log"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_EQ(o.err, "bbsquote-tool: " + others_link("error.dat", ".", "read through") + "\n");
  EXPECT_EQ(o.out.find("SECRET"), std::string::npos) << o.out;
  // And the settings, which would name the bulletin.
  std::filesystem::remove(dir / "error.dat");
  // Now the control file is the one replaced. The pool is in place again and the log's link is
  // gone, so the failure can have no other cause.
  std::filesystem::rename(dir / "Quote.ctl", dir / "aside");
  testing::neighbours_link(secret, dir / "Quote.ctl");
  o = tool({"check"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_NE(o.out.find("FAIL  " + others_link("Quote.ctl", ".", "read through") +
                       others_link_remedy("Quote.ctl", ".") + "\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find("SECRET"), std::string::npos) << o.out;
}

// A neighbour puts a link to a private file in the pool's place and takes it away again, over
// and over, while the operator adds quotes: an add may fail, but no byte of that file is ever
// stored.
TEST_F(Tool, ANeighbourSwappingALinkInDuringAddsNeverGetsAPrivateByteIntoThePool) {
  TempDir elsewhere;
  const auto secret = shared_board_beside_a_secret(elsewhere);
  std::atomic<bool> stop{false};
  // The link and the pool trade places in one step each time; whatever pool is set aside
  // when the link is gone is kept, so that a pool made from the private file stays to be seen.
  std::thread neighbour([&] {
    const auto pool = dir / "Quote.dat";
    const auto aside = dir / "aside";
    // The files change under this thread all the time, so its calls may find nothing. With an
    // error code they report that quietly, where the other forms would throw and end the test.
    std::error_code ignored;
    for (int kept = 0; !stop;) {
      // When neither name is a link, an add has put a new pool in the place of the link. The pool
      // set aside is then kept under a number of its own and a new link made. In the first round
      // there is nothing to set aside, and the failed rename is ignored.
      if (!std::filesystem::is_symlink(pool, ignored) &&
          !std::filesystem::is_symlink(aside, ignored)) {
        std::filesystem::rename(aside, dir / ("kept." + std::to_string(kept++)), ignored);
        testing::neighbours_link(secret, aside);
      }
      ::renameat2(AT_FDCWD, pool.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE);
      std::this_thread::yield();
    }
  });
  for (int add = 0; add < 300; ++add) {
    const Outcome o = tool({"add", "quote " + std::to_string(add)});
    // An add that meets the link refuses with 1, and one that meets the pool succeeds. Both are
    // right, and no other ending is.
    EXPECT_TRUE(o.exit_status == 0 || o.exit_status == 1) << o.err;
  }
  stop = true;
  neighbour.join();
  // The swapping is over and the thread joined, so the directory stands still while it is
  // searched. The pools kept aside are searched with the rest.
  EXPECT_FALSE(testing::any_file_holds(dir.path(), "SECRET"));
}

TEST_F(Tool, DirectoryOptionRefusesALinkOthersCouldHavePlaced) {
  TempDir elsewhere;
  // A board only root may change, and a directory anyone may add to (sticky, as /tmp, where
  // the test can give the link another owner).
  std::filesystem::create_directory(elsewhere / "board");
  // The board holds one quote of its own. An import that replaced it would be seen at once in this
  // file.
  testing::write_board(elsewhere / "board", testing::control_record("a", "b", "c", 'B', "W.ANS"),
                       quote_records({"root's own"}));
  ::chmod((elsewhere / "board").c_str(), 0700);
  std::filesystem::create_directory(dir / "shared");
  ::chmod((dir / "shared").c_str(), ::geteuid() == 0 ? 01777 : 0777);
  testing::neighbours_link(elsewhere / "board", dir / "shared" / "board");
  write_file(dir / "quotes.txt", "the neighbour's\n");
  const Outcome o = tool({"-C", "shared/board", "import", "--replace", "quotes.txt"});
  EXPECT_EQ(o.exit_status, 1);
  EXPECT_EQ(o.err, "bbsquote-tool: " + others_link("shared/board", "shared", "followed") + "\n");
  // The command would have put the text of quotes.txt in the place of the pool behind the link. It
  // stopped at the directory, before any file in it was opened for writing.
  EXPECT_EQ(read_file(elsewhere / "board" / "Quote.dat"), quote_records({"root's own"}));
  // The user's own link, in a directory of theirs, is followed.
  std::filesystem::create_directory_symlink(elsewhere / "board", dir / "mine");
  const Outcome mine = tool({"-C", "mine", "list"});
  EXPECT_EQ(mine.exit_status, 0) << mine.err;
  EXPECT_EQ(mine.out, "1  root's own\n");
}

TEST_F(Tool, InitRefusesAnOutputThatNamesABoardFile) {
  // The pool exists before there is a control file, so the protection of Quote.dat is tested with
  // something to lose. The warning that this is no board yet does not matter here.
  ASSERT_EQ(tool({"add", "kept"}).exit_status, 0);
  const std::string board = std::filesystem::canonical(dir.path()).string();
  // The last row gives the board's full path, and "/Quote.dat" takes 10 bytes of the 40 that the
  // field holds. With a longer temporary directory init would refuse the length instead, so the
  // bare name is used then.
  const std::pair<std::string, std::string> refused[] = {
      {"C:\\QUOTE.DAT", "Quote.dat"},
      {"quote.ctl", "Quote.ctl"},
      {"C:\\SUB\\..\\Error.Dat", "error.dat"},
      {board.size() <= 30 ? board + "/Quote.dat" : "Quote.dat", "Quote.dat"},
  };
  // The third path goes into SUB and out again by "..", so the directory is made for it, in lower
  // case as the path is matched without regard to case.
  std::filesystem::create_directory(dir / "sub");
  for (const auto& [output, name] : refused) {
    SCOPED_TRACE(output);
    const Outcome o = tool({"init", "--first", "a", "--last", "b", "--location", "c", "--type", "A",
                            "--output", output});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.err, "bbsquote-tool: --output " + output + " names the board's " + name +
                         ": each run would write the bulletin over it\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Quote.ctl"));
  }
  // A control file made otherwise fails check, which names what the run would do.
  write_file(dir / "Quote.ctl", testing::control_record("a", "b", "c", 'A', "C:\\QUOTE.DAT"));
  const Outcome checked = tool({"check"});
  // Init would not have written this record, so the test writes it directly. Check must find the
  // same fault on its own, since a control file can come from elsewhere.
  EXPECT_EQ(checked.exit_status, 1);
  EXPECT_NE(checked.out.find("FAIL  Quote.dat is the board's Quote.dat: the bulletin is not "
                             "written over it: name another file in the output path "
                             "(bbsquote-tool init --force --output PATH)\n"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(read_file(dir / "Quote.dat"), encode_quote_record("kept"));
}

TEST_F(Tool, CheckReadsOnlyTheEndOfAHugeLog) {
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  // Sparse: terabytes of nothing, then the last failed run's line.
  const std::string line = "ERROR Can Not Find Quote.dat\r\n";
  // 2^43 bytes, 8 TiB. The file is extended to this size less one line and the line is then
  // appended, so the total comes out exact and can be used in the expected message.
  const std::uint64_t size = std::uint64_t{8} << 40;
  write_file(dir / "error.dat", "");
  std::filesystem::resize_file(dir / "error.dat", size - line.size());
  {
    std::FILE* f = std::fopen((dir / "error.dat").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  const Outcome o = tool({"check"});
  // Reading the whole file would take far longer than a test may. An answer at all shows that the
  // size came from the file's status and the line count from its end.
  EXPECT_EQ(o.signal, 0) << "no answer";
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_NE(o.out.find("note  error.dat holds " + std::to_string(size) +
                       " bytes of failed runs (1 line in its last 65536 bytes): bbsquote-tool log "
                       "shows them, log --clear empties the file\n"),
            std::string::npos)
      << o.out;
}

TEST_F(Tool, CheckReportsTemporaryFilesThatKilledWritesLeft) {
  init_board("C:\\ART\\W.ANS");
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  std::filesystem::create_directory(dir / "art");
  for (const auto& name : {".bbsquote-Ab3dE9", ".bbsquote-tool-x1Y2z3", "art/.bbsquote-0Q9w8e"}) {
    write_file(dir / name, "part of a pool");
    // The files are given an age of an hour. The one written next stays fresh and must not be
    // reported, since a write in progress would look just like it.
    testing::age(dir / name, std::chrono::hours(1));
  }
  write_file(dir / ".bbsquote-fresh1", "being written now");
  const std::string before = read_file(dir / ".bbsquote-Ab3dE9");
  const Outcome o = tool({"check"});
  EXPECT_EQ(o.exit_status, 0);
  // The two places have different notes because different programs clean them: the tool the
  // board's directory, and the generator's runs the bulletin's.
  EXPECT_NE(o.out.find("note  . holds 2 temporary files that killed writes left: .bbsquote-Ab3dE9 "
                       ".bbsquote-tool-x1Y2z3; the tool's next change to the board removes them\n"
                       "note  art holds 1 temporary file that killed writes left: "
                       ".bbsquote-0Q9w8e; about one run in 64, at random, removes them\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(read_file(dir / ".bbsquote-Ab3dE9"), before);  // reported, not removed
}

TEST_F(Tool, CheckFollowsALogLinkOfTheUsersOwn) {
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  std::filesystem::create_directory(dir / "logs");
  write_file(dir / "logs" / "central.log", "ERROR Can Not Find Quote.dat\r\n");
  // The link is relative and lies in a board that nobody else can change, so it counts as the
  // user's own. The note names both the link and the file behind it.
  std::filesystem::create_symlink("logs/central.log", dir / "error.dat");
  const Outcome o = tool({"check"});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_NE(o.out.find("note  error.dat -> logs/central.log holds 1 line of failed runs: "
                       "bbsquote-tool log shows them, log --clear empties the file\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find("warn"), std::string::npos) << o.out;
}

TEST_F(Tool, CheckEscapesTheNameALogLinkLeadsTo) {
  init_board();
  ASSERT_EQ(tool({"add", "a quote"}).exit_status, 0);
  std::filesystem::create_directory(dir / "logs");
  // The name holds a line end, an ESC sequence and a BEL. Printed as it is, it would put a line
  // "ok    forged" into the report and send a command to the terminal.
  const std::string target = "logs/x\nok    forged\x1B]0;title\x07";
  write_file(dir / target, "ERROR Can Not Find Quote.dat\r\n");
  std::filesystem::create_symlink(target, dir / "error.dat");
  const Outcome o = tool({"check"});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_NE(o.out.find("note  error.dat -> logs/x\\x0Aok    forged\\x1B]0;title\\x07 holds 1 line"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find_first_of("\x1B\x07"), std::string::npos) << testing::escaped(o.out);
  // Looks for the line end followed by the words, which would be the forged line. The words
  // themselves do occur, after the escaped \x0A in the middle of the note.
  EXPECT_EQ(o.out.find("\nok    forged"), std::string::npos) << o.out;
}

// A sparse file of `size` bytes of 0x00 at `path`, then `tail`.
void write_sparse(const std::filesystem::path& path, std::uint64_t size, const std::string& tail) {
  // Writing an empty string first cuts off what an earlier call may have left. The file is then
  // extended without writing data, which takes next to no disk where the file system supports
  // holes, and the tail is appended after it.
  write_file(path, "");
  std::filesystem::resize_file(path, size);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::fclose(f);
}

// Whether anyone holds the lock a run takes to add its line to `log`.
bool log_lock_held(const std::filesystem::path& log) {
  const int fd = ::open(log.c_str(), O_RDONLY);
  // No log means that nobody can hold its lock. The caller asks in a loop, so a false here leads
  // to another try.
  if (fd < 0) return false;
  struct flock range {};
  // Asks about a lock for writing, since that conflicts with locks of either kind. The structure
  // is zeroed first because this call requires its l_pid to be 0.
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kLockOffset);
  range.l_len = static_cast<off_t>(kLockLength);
  // The call takes no lock. It reports a conflicting one in the structure, or sets the type to
  // F_UNLCK if the range is free. Locks of the open file description are seen across processes,
  // and also from within the same process through another descriptor.
  const bool held = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

TEST_F(Tool, LogReadsOnlyTheEndOfAHugeLog) {
  constexpr std::uint64_t kSize = std::uint64_t{4} << 30;
  const std::string sizes = std::to_string(kSize) + " bytes";
  // Nothing but zero bytes, without one line end. The tool looks at the last 65536 bytes, finds no
  // line there, and says so in place of printing the zeros.
  write_sparse(dir / "error.dat", kSize, "");
  const Outcome zeros = tool({"log"});
  EXPECT_EQ(zeros.exit_status, 0) << zeros.err;
  EXPECT_EQ(zeros.out,
            "error.dat holds " + sizes + " and no line end in its last 65536 bytes (all 0x00)\n");

  // A million empty lines after the gigabytes, and more asked for than any file holds.
  write_sparse(dir / "error.dat", kSize, std::string(1'000'000, '\n'));
  // The number asked for is beyond what the part that is read can give. That part consists of line
  // ends alone, so it holds 65536 lines, and the output has as many empty ones after its first
  // line.
  const Outcome lines = tool({"log", "-n", "50000000"});
  EXPECT_EQ(lines.exit_status, 0) << lines.err;
  // Compared whole, as a diff of 65536 lines would take gigabytes.
  EXPECT_TRUE(lines.out == "error.dat holds " + std::to_string(kSize + 1'000'000) +
                               " bytes of failed runs (65536 lines in its last 65536 bytes):\n" +
                               std::string(65536, '\n'))
      << testing::escaped(lines.out.substr(0, 200));
}

TEST_F(Tool, ClearingAHugeLogLosesNoLineOfARunThatFailsMeanwhile) {
  // No board here: every run fails on Quote.ctl and adds its line.
  write_sparse(dir / "error.dat", std::uint64_t{16} << 30, "ERROR Can Not Find Quote.dat\r\n");
  std::atomic<bool> done = false;
  Outcome cleared;
  std::thread clear([&] {
    cleared = tool({"log", "--clear"});
    // Set after the clear has ended, whatever its result. Without it the wait below could go on
    // for ever if the clear was so fast that its lock was never seen.
    done = true;
  });
  // The runs start once the clear holds the log's lock, or has let it go.
  while (!done && !log_lock_held(dir / "error.dat")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  constexpr int kRuns = 3;
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.emplace_back([&] { testing::run_process(launch_in(dir.path(), {BBSQUOTE_BINARY})); });
  }
  for (auto& run : runs) run.join();
  clear.join();
  EXPECT_EQ(cleared.exit_status, 0) << cleared.err;
  // 16 × 2^30 bytes and the 30 of the line make 17179869214. One line at the end means that the
  // three runs added theirs after the clear had counted.
  EXPECT_EQ(cleared.out,
            "cleared error.dat (it held 17179869214 bytes: 1 line in its last 65536 "
            "bytes)\n");
  std::string expected;
  for (int i = 0; i < kRuns; ++i) expected += "ERROR Can Not Find Quote.ctl\r\n";
  // The log holds the lines of the three runs and nothing of its old content, so the runs wrote
  // into the file that remained and not into one about to be emptied.
  EXPECT_EQ(read_file(dir / "error.dat"), expected);
}

}  // namespace
}  // namespace bbsquote

namespace bbsquote {
namespace {

TEST_F(Tool, ImportResolvesOverstrike) {
  init_board();
  // nroff's underline and bold, as fortune files keep them, a pair at a time or grouped.
  write_file(dir / "f.txt",
             "_\bu_\bn_\bd_\be_\br l\b_i\b_n\b_e\b_\n%\nb\bbo\bol\bld\bd and B\bB\bB\bBIG\n%\n"
             "the ____\b\b\b\bBODY\n%\n");
  const Outcome o = tool({"import", "f.txt"});
  ASSERT_EQ(o.exit_status, 0) << o.err;
  // The count by words: nine letters of "under line", each with an underscore before or after it;
  // four in "bold"; three B struck over B; and four letters of BODY over four underscores. That is
  // 9 + 4 + 3 + 4 = 20.
  EXPECT_EQ(o.out, "added 3 quotes; 20 overstrikes resolved\n");
  EXPECT_EQ(read_file(dir / "Quote.dat"),
            quote_records({"under line", "bold and BIG", "the BODY"}));
  // A backspace that strikes nothing out is a control byte still.
  write_file(dir / "g.txt", "\bstart\nX\bY\n");
  const Outcome refused = tool({"import", "g.txt"});
  EXPECT_EQ(refused.exit_status, 1);
  // In the first line there is nothing before the backspace. In the second, X and Y are two
  // different letters, so neither bold nor underline is meant. Both are reported as plain control
  // bytes.
  EXPECT_EQ(refused.err,
            "bbsquote-tool: g.txt:1, column 1: control byte \\x08\n"
            "bbsquote-tool: g.txt:2, column 2: control byte \\x08\n"
            "bbsquote-tool: nothing was written: 2 problems; --raw stores control bytes as they "
            "are; --skip-bad leaves out every quote that cannot be stored (none here can)\n");
}

// One file with each kind of fault between two good lines. With --skip-bad the good ones are
// stored and each of the others is named with its reason, the same in a dry run as in the real
// one.
TEST_F(Tool, SkipBadStoresWhatItCanAndNamesTheRest) {
  init_board();
  write_file(dir / "mixed.txt",
             "kept one\n"
             "bell\x07 rings\n"
             "snow \xE2\x98\x83\n"
             "I \xE2\x99\xA5 BBS\n"
             "bad \xFF byte\n" +
                 std::string(65, 'x') + "\nkept two\n");
  // U+2665 has a place in code page 437, but as the picture of byte 0x03, which is a control byte.
  // It gets a message of its own, as the character is known and still cannot be stored.
  const std::string errors =
      "bbsquote-tool: skipped mixed.txt:2, column 5: control byte \\x07\n"
      "bbsquote-tool: skipped mixed.txt:3, column 6: U+2603 (\xE2\x98\x83) has no form in code "
      "page 437\n"
      "bbsquote-tool: skipped mixed.txt:4, column 3: U+2665 (\xE2\x99\xA5) stands for control "
      "byte \\x03, which a bulletin cannot hold\n"
      "bbsquote-tool: skipped mixed.txt:5: not valid UTF-8 at byte 5\n"
      "bbsquote-tool: skipped mixed.txt:6: quote is 65 bytes long; the limit is 64\n";
  // The five left out are counted by kind: the line of 65 bytes, the one with 0xFF, the bell, and
  // the two characters a quote cannot hold. The text is shared by the dry run and the import,
  // whose verbs differ.
  const std::string left_out =
      "2 quotes; left out 5 (1 too long, 1 not valid text, 1 with a control character, 2 with a "
      "character a quote cannot hold)\n";
  const Outcome dry = tool({"import", "--skip-bad", "--dry-run", "mixed.txt"});
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(dry.out, "would add " + left_out);
  EXPECT_EQ(dry.err, errors);
  EXPECT_FALSE(std::filesystem::exists(dir / "Quote.dat"));
  const Outcome o = tool({"import", "--skip-bad", "mixed.txt"});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.out, "added " + left_out);
  EXPECT_EQ(o.err, errors);
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"kept one", "kept two"}));
  // Without it, every problem is named and nothing written, as before.
  const Outcome refused = tool({"import", "mixed.txt"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_TRUE(refused.err.ends_with(
      "nothing was written: 5 problems; a file already in code page 437 imports with --from "
      "CP437, one in Latin-1 with --from ISO-8859-1; --skip-long leaves out long quotes; "
      "--skip-bad leaves out every quote that cannot be stored (2 quotes can)\n"))
      << refused.err;
  // The refused import came after a successful one, so the pool must still be what that one wrote.
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"kept one", "kept two"}));
}

TEST_F(Tool, SkipBadLeavesOutAWholeFortuneAndListAllNamesEveryOne) {
  init_board();
  std::string file = "good one\nstill good\n%\n";
  for (int i = 0; i < 25; ++i) file += "line\nsnow \xE2\x98\x83\n%\n";
  write_file(dir / "f.txt", file);
  const Outcome dry = tool({"import", "--skip-bad", "--dry-run", "--list-all", "f.txt"});
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(dry.out, "would add 1 quote; left out 25 (25 with a character a quote cannot hold)\n");
  std::size_t named = 0;
  // Counts the places where the words occur. The step at the end moves past the start of the last
  // find, as the search would otherwise find the same place again.
  for (std::size_t at = 0; (at = dry.err.find("skipped f.txt:", at)) != std::string::npos; ++at) {
    ++named;
  }
  EXPECT_EQ(named, 25u);
  EXPECT_EQ(dry.err.find("in all"), std::string::npos);
  // Without --list-all, a line for the reason.
  const Outcome o = tool({"import", "--skip-bad", "f.txt"});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.err,
            "bbsquote-tool: skipped 25: U+2603 (\xE2\x98\x83) has no form in code page 437 "
            "(f.txt:5, f.txt:8, f.txt:11, ...)\n"
            "bbsquote-tool: skipped 25 in all: --list-all names each\n");
  // The good line in each of the bad fortunes is absent as well: a fortune is one quote and is
  // stored whole or not at all.
  EXPECT_EQ(read_file(dir / "Quote.dat"), quote_records({"good one still good"}));
}

// Transliteration must not depend on the locale, so the tool's own spellings are compared under
// three of them. The file is UTF-8 each time, even where the locale knows ASCII alone.
TEST_F(Tool, TranslitGivesTheSameSpellingInEveryLocale) {
  init_board();
  write_file(dir / "t.txt",
             "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x94 \xC3\x81ngel\xE2\x80\xA6\n"  // “Hi” — Ángel…
             "caf\xC3\xA9 na\xC3\xAFve\n");  // kept as they are
  // The marks, the dash, the Á and the ellipsis are not in code page 437 and get a plainer
  // spelling. The é and ï are, as 0x82 and 0x8B, and stay, so only the first of the two quotes
  // counts as transliterated.
  const std::string records = quote_records({"\"Hi\" - Angel...", "caf\x82 na\x8Bve"});
  for (const std::string locale : {"C.UTF-8", "C", "POSIX"}) {
    SCOPED_TRACE(locale);
    // The pool of the locale before is removed, as the import would otherwise add to it and the
    // comparison with two records would fail.
    std::filesystem::remove(dir / "Quote.dat");
    Launch l = launch_in(dir.path(), {"/usr/bin/env", "LC_ALL=" + locale});
    for (const auto& word : testing::emulated({BBSQUOTE_TOOL, "import", "--translit", "t.txt"})) {
      l.argv.push_back(word);
    }
    const Outcome o = testing::run_process(l);
    ASSERT_EQ(o.exit_status, 0) << o.err;
    EXPECT_EQ(o.out, "added 2 quotes; 1 quote transliterated\n");
    EXPECT_EQ(read_file(dir / "Quote.dat"), records);
  }
  const Outcome dry = tool({"import", "--translit", "--dry-run", "t.txt"});
  EXPECT_EQ(dry.exit_status, 0);
  // A dry run lists each replacement with its place. The columns are those of the original text,
  // so the one character at column 13 that becomes three full stops does not shift anything.
  EXPECT_EQ(dry.out,
            "would write t.txt:1, column 1: U+201C (\xE2\x80\x9C) as \"\n"
            "would write t.txt:1, column 4: U+201D (\xE2\x80\x9D) as \"\n"
            "would write t.txt:1, column 6: U+2014 (\xE2\x80\x94) as -\n"
            "would write t.txt:1, column 8: U+00C1 (\xC3\x81) as A\n"
            "would write t.txt:1, column 13: U+2026 (\xE2\x80\xA6) as ...\n"
            "would add 2 quotes; 1 quote transliterated\n");
  // A character with no plainer spelling is a problem still.
  write_file(dir / "l.txt", "\xC5\x81\xC3\xB3\x64\xC5\xBA\n");  // Łódź
  const Outcome none = tool({"import", "--translit", "l.txt"});
  EXPECT_EQ(none.exit_status, 1);
  // The Ł has no spelling to fall back on, and the option does not drop it or put a question mark.
  // The import is refused as it would be without --translit.
  EXPECT_TRUE(none.err.starts_with(
      "bbsquote-tool: l.txt:1, column 1: U+0141 (\xC5\x81) has no form in code page 437\n"))
      << none.err;
}

TEST_F(Tool, RawWarnsOfTextThatLooksLikeUtf8) {
  init_board();
  write_file(dir / "u.txt",
             "Gr\xC3\xBC\xC3\x9F"
             "e\nplain\n");
  const Outcome o = tool({"--raw", "import", "u.txt"});
  EXPECT_EQ(o.exit_status, 0);
  // Seen as code page 437, the four bytes of ü and ß would be four other glyphs. The command still
  // obeys --raw, and the warning names the line so that the import can be repeated without the
  // option.
  EXPECT_EQ(o.err,
            "bbsquote-tool: warning: u.txt:1: the bytes look like UTF-8 text, and --raw stores "
            "them as they are (without --raw they are converted)\n");
  const Outcome added = tool({"--raw", "add", "caf\x82"});  // code page 437: no warning
  EXPECT_EQ(added.exit_status, 0);
  EXPECT_EQ(added.err, "");
  // check finds the stored UTF-8 among the quotes, and only it.
  const Outcome checked = tool({"check"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out;
  EXPECT_NE(checked.out.find("warn  quote 1 looks like UTF-8 text stored as its bytes, which a "
                             "bulletin shows as other glyphs (bbsquote-tool replace 1 with the "
                             "text mends it)\n"),
            std::string::npos)
      << checked.out;
  // Quote 2 is ASCII, which is valid UTF-8 too but the same in both encodings, so there is nothing
  // to warn of. The 0x82 of quote 3 cannot be UTF-8 where it stands.
  EXPECT_EQ(checked.out.find("quote 2 looks like"), std::string::npos);
  EXPECT_EQ(checked.out.find("quote 3 looks like"), std::string::npos);
  // Text that is not UTF-8 is offered --from, not --raw, even beside a control byte.
  write_file(dir / "l.txt", "caf\xE9\nbell\x07\n");
  const Outcome refused = tool({"import", "l.txt"});
  EXPECT_EQ(refused.exit_status, 1);
  // The file has two faults, and for the control byte alone --raw would be offered. Here it would
  // also store the Latin-1 letter unconverted, so the hint names the encoding instead.
  EXPECT_TRUE(refused.err.ends_with(
      "nothing was written: 2 problems; the bytes read as Latin-1 letters: such a file imports "
      "with --from ISO-8859-1; --skip-bad leaves out every quote that cannot be stored (none here "
      "can)\n"))
      << refused.err;
}

TEST_F(Tool, BadValuesAreUsageErrorsAndMessagesEscapeC1) {
  init_board();
  const Outcome format = tool({"export", "--format", "csv"});
  EXPECT_EQ(format.exit_status, 2);
  EXPECT_EQ(format.err,
            "bbsquote-tool: --format: must be text or fortune, not \"csv\"\n"
            "bbsquote-tool: Run with --help for more information.\n");
  // A lone 0x9B is the 8-bit CSI to a terminal that reads bytes.
  const Outcome c1 = tool({"-C", "no\x9B[2Jdir", "list"});
  EXPECT_EQ(c1.exit_status, 1);
  // In UTF-8 this byte cannot stand alone, so the name is not valid text in the locale either. It
  // is still shown, byte for byte, with the one that cannot be printed as an escape.
  EXPECT_EQ(c1.err, "bbsquote-tool: no\\x9B[2Jdir: No such file or directory\n");
}

}  // namespace
}  // namespace bbsquote
