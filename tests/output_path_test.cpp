/*
 * Checks the rules that decide where output may be written. output_path_refusal judges the
 * spelling of a path and returns the path with a reason, or an empty string when it can name a
 * file. board_file_by_name maps a bare name to the board file it stands for, and board_file_at
 * applies such names to a path, together with a list of known files. The first two take the name
 * rules as an argument, so Windows behaviour is checked on POSIX too.
 */
#include "output_path.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace bbsquote {
namespace {

// The form tells how separators and drives are read, the rules which names are special. A bulletin
// path takes a backslash as a separator and "C:" as a drive even under POSIX rules; a host path
// does so only under Windows rules.
constexpr auto kBulletin = PathForm::bulletin;
constexpr auto kHost = PathForm::host;
constexpr auto kPosix = NameRules::posix;
constexpr auto kWindows = NameRules::windows;

TEST(OutputPath, RefusesEverySpellingThatNamesNoFile) {
  struct Case {
    std::string path;
    PathForm form;
    NameRules rules;
    std::string refusal;  // what the refusal says after the path; empty for a file
  };
  const std::string separator = ": ends in a separator, so it names a directory, not a file";
  const std::string dot = ": ends in \".\", so it names a directory, not a file";
  // Under Windows rules a device is recognised in any letter case, after a drive, and by the part
  // before the first dot with trailing blanks dropped: "Nul .txt. ." is cut to "Nul " and then to
  // NUL. The match is on the whole of that part, so COM10, CONSOLE.ANS and ACON pass.
  const Case cases[] = {
      {"C:\\QUOTE.DAT\\", kBulletin, kPosix, separator},
      {"Quote.dat/", kBulletin, kPosix, separator},
      {"Quote.ctl//", kBulletin, kWindows, separator},
      {".\\", kBulletin, kPosix, separator},
      {"C:\\", kBulletin, kWindows, separator},
      {"C:\\QUOTE.DAT\\.", kBulletin, kPosix, dot},
      {"Quote.dat/.", kBulletin, kWindows, dot},
      {".", kBulletin, kPosix, dot},
      {"C:\\TEXT\\..", kBulletin, kPosix, ": ends in \"..\", so it names a directory, not a file"},
      {"C:\\TEXT\\...", kBulletin, kWindows,
       ": ends in \"...\", so it names a directory, not a file"},
      {"C:\\TEXT\\...", kBulletin, kPosix, ""},  // a name of its own here
      {"C:", kBulletin, kPosix, ": names no file, only a drive"},
      {"c:", kBulletin, kWindows, ": names no file, only a drive"},
      {"", kHost, kPosix, ": names no file"},
      // Names, however they end or begin.
      {"C:NAME", kBulletin, kWindows, ""},
      {"c:welcome4.ans", kBulletin, kPosix, ""},
      {"D:\\TEXT\\WELCOME4.ANS", kBulletin, kWindows, ""},
      {"WELCOME4.", kBulletin, kWindows, ""},
      {"QUOTE.DAT.", kBulletin, kPosix, ""},
      {"QUOTE.DAT ", kBulletin, kWindows, ""},
      {"/srv/bbs/WELCOME4.ANS", kBulletin, kPosix, ""},
      // Devices and streams are refused where Windows opens them, and are names elsewhere.
      {"CON", kBulletin, kWindows, ": CON is a device on DOS and Windows, not a file"},
      {"CON", kBulletin, kPosix, ""},
      {"C:\\TEXT\\aux.ans", kBulletin, kWindows,
       ": AUX is a device on DOS and Windows, not a file"},
      {"Nul .txt. .", kBulletin, kWindows, ": NUL is a device on DOS and Windows, not a file"},
      {"prn.a.b", kHost, kWindows, ": PRN is a device on DOS and Windows, not a file"},
      {"com1", kBulletin, kWindows, ": COM1 is a device on DOS and Windows, not a file"},
      {"C:LPT9.ANS", kBulletin, kWindows, ": LPT9 is a device on DOS and Windows, not a file"},
      {"conin$", kBulletin, kWindows, ": CONIN$ is a device on DOS and Windows, not a file"},
      {"CONOUT$.ANS", kBulletin, kWindows, ": CONOUT$ is a device on DOS and Windows, not a file"},
      {"COM0", kBulletin, kWindows, ""},
      {"COM10", kBulletin, kWindows, ""},
      {"CONSOLE.ANS", kBulletin, kWindows, ""},
      {"ACON", kBulletin, kWindows, ""},
      {"WELCOME4.ANS:stream", kBulletin, kWindows,
       ": names an alternate stream (the part after \":\"), not a file"},
      {"C:\\TEXT\\W.ANS:s:$DATA", kHost, kWindows,
       ": names an alternate stream (the part after \":\"), not a file"},
      {"WELCOME4.ANS:stream", kBulletin, kPosix, ""},
      // A host path is read by the host's rules: a backslash or a drive is a name on POSIX.
      {"Quote.ctl/.", kHost, kPosix, dot},
      {"./Quote.dat/.", kHost, kPosix, dot},
      {"sub/", kHost, kPosix, separator},
      {"..", kHost, kPosix, ": ends in \"..\", so it names a directory, not a file"},
      {"name\\", kHost, kPosix, ""},
      {"C:", kHost, kPosix, ""},
      {"name\\", kHost, kWindows, separator},
      {"C:", kHost, kWindows, ": names no file, only a drive"},
  };
  for (const auto& c : cases) {
    // Some paths occur more than once with another form or other rules, so the path alone would
    // not tell which case failed.
    SCOPED_TRACE(c.path + (c.form == kHost ? " (host" : " (bulletin") +
                 (c.rules == kWindows ? ", Windows)" : ", POSIX)"));
    // The refusal has to begin with the path exactly as it was given, not a normalised spelling of
    // it.
    EXPECT_EQ(output_path_refusal(c.path, c.form, c.rules),
              c.refusal.empty() ? "" : c.path + c.refusal);
  }
}

TEST(OutputPath, KnowsTheBoardsFilesByTheirNames) {
  struct Case {
    std::string name;
    NameRules rules;
    std::string file;
  };
  // The board's own files match in any letter case under both rules and come back in one fixed
  // spelling. Temporary names are stricter: the prefix must match in case on POSIX, and
  // ".bbsquote-Ab12C" fails because it has five characters after the prefix where six are needed.
  // Windows rules drop trailing dots and blanks before comparing.
  const Case cases[] = {
      {"QUOTE.DAT", kPosix, "Quote.dat"},
      {"quote.ctl", kPosix, "Quote.ctl"},
      {"Error.Dat", kWindows, "error.dat"},
      {"Quote.dat.", kPosix, ""},  // another name on POSIX
      {"Quote.dat. .", kWindows, "Quote.dat"},
      {"Quote.dat ", kWindows, "Quote.dat"},
      {"bbsquote-tool.lock", kPosix, "bbsquote-tool.lock"},
      {"BBSQUOTE-TOOL.LOCK", kPosix, "bbsquote-tool.lock"},
      {".bbsquote-Ab12Cd", kPosix, "temporary file"},
      {".bbsquote-tool-x1y2z3", kPosix, "temporary file"},
      {".bbsquote-12-3.tmp", kPosix, "temporary file"},
      {".BBSQUOTE-Ab12Cd", kPosix, ""},  // the sweep never takes it on POSIX
      {".BBSQUOTE-Ab12Cd", kWindows, "temporary file"},
      {".bbsquote-Ab12Cd.", kWindows, "temporary file"},
      {".bbsquote-Ab12C", kPosix, ""},
      {"WELCOME4.ANS", kPosix, ""},
      {"Quote.dat.bak", kWindows, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.rules == kWindows ? " (Windows)" : " (POSIX)"));
    EXPECT_EQ(board_file_by_name(c.name, c.rules), c.file);
  }
}

TEST(OutputPath, FindsTheBoardFileAWriteWouldTouch) {
  testing::MemoryFileSystem fs;
  fs.files["Quote.dat"] = "q";
  // Each entry is the label to report, then the path it stands for; the label is what comes back,
  // as "bulletin" does for text/W.ANS.
  const std::vector<BoardFile> known = {{"Quote.dat", "Quote.dat"}, {"bulletin", "text/W.ANS"}};
  // Listed paths are compared with their directory and letter case, so neither text/w.ans nor
  // W.ANS is the bulletin. The board's fixed names count only in the board's own directory, which
  // is why text/Quote.dat is free.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Quote.dat", "Quote.dat"},
      {"quote.ctl", "Quote.ctl"},  // by its name, though not there
      {".bbsquote-Ab12Cd", "temporary file"},
      {"text/W.ANS", "bulletin"},  // the bulletin by its name in its directory, not there yet
      {"text/w.ans", std::nullopt},
      {"text/Quote.dat", std::nullopt},  // another directory
      {"W.ANS", std::nullopt},
  };
  for (const auto& [output, file] : cases) {
    SCOPED_TRACE(output);
    EXPECT_EQ(board_file_at(fs, output, known), file);
  }
}

}  // namespace
}  // namespace bbsquote
