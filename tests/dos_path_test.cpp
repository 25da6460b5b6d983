/*
 * Tests how DOS names and paths find files on a case-sensitive host. find_dos_name picks one
 * spelling in a directory, dos_name_spellings lists the candidates, and host_path applies that
 * choice to a path component by component, dropping the drive and turning backslashes into
 * slashes. Paths that cannot name a file throw Failure.
 */
#include "dos_path.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::MemoryFileSystem;

TEST(DosPath, FindsNamesInAnyCaseExactSpellingFirst) {
  MemoryFileSystem fs;
  fs.files["QUOTE.CTL"] = "x";
  EXPECT_EQ(find_dos_name(fs, "Quote.ctl"), "QUOTE.CTL");
  EXPECT_EQ(find_dos_name(fs, "quote.ctl"), "QUOTE.CTL");
  fs.files["Quote.ctl"] = "y";
  EXPECT_EQ(find_dos_name(fs, "Quote.ctl"), "Quote.ctl");  // exact match wins
  EXPECT_EQ(find_dos_name(fs, "error.dat"), "error.dat");  // missing: created under this name
}

TEST(DosPath, SeveralSpellingsGiveTheFirstInByteOrderWhateverTheDirectorysOrder) {
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    MemoryFileSystem fs;
    fs.list_in_reverse = reverse;
    // None of the three is spelt exactly "Quote.dat", so byte order decides: "QUOTE.DAT" comes
    // before "Quote.Dat" at the second byte, 'U' (0x55) against 'u' (0x75).
    fs.files["quote.dat"] = "a";
    fs.files["QUOTE.DAT"] = "b";
    fs.files["Quote.Dat"] = "c";
    fs.directories = {"TEXT", "text"};
    fs.files["TEXT/W.ANS"] = "1";
    fs.files["text/w.ans"] = "2";
    EXPECT_EQ(find_dos_name(fs, "Quote.dat"), "QUOTE.DAT");
    EXPECT_EQ(dos_name_spellings(fs, "Quote.dat"),
              (std::vector<std::string>{"QUOTE.DAT", "Quote.Dat", "quote.dat"}));
    // The directory is settled first, and the file is then looked up inside TEXT.
    EXPECT_EQ(host_path(fs, "C:\\Text\\w.ans"), "TEXT/W.ANS");
  }
}

TEST(DosPath, MapsOutputPaths) {
  MemoryFileSystem fs;
  fs.directories = {"Text", "Text/Ansi"};
  fs.files["Text/Ansi/Welcome.ans"] = "old";
  struct Case {
    std::string dos, host;
  };
  const Case cases[] = {
      {"C:\\WELCOME4.ANS", "WELCOME4.ANS"},  // the drive is the starting directory
      {"c:welcome4.ans", "welcome4.ans"},
      {"D:\\TEXT\\ANSI\\WELCOME.ANS", "Text/Ansi/Welcome.ans"},  // each component matched
      {"text\\ansi\\new.ans", "Text/Ansi/new.ans"},              // a new file keeps its spelling
      {"\\TEXT\\x.ans", "Text/x.ans"},
      {"TEXT\\NOPE\\WELCOME.ANS", "Text/NOPE/WELCOME.ANS"},  // missing directory kept as given
      {"text/ansi/welcome.ans", "Text/Ansi/Welcome.ans"},
      {"/srv/bbs/Text/welcome.ans", "/srv/bbs/Text/welcome.ans"},  // a host path as it is
      {" 0", " 0"},
      {"..\\x.ans", "../x.ans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(host_path(fs, c.dos), c.host);
  }
}

TEST(DosPath, RefusesControlBytesNothingAndNoName) {
  MemoryFileSystem fs;
  // The explicit length keeps the NUL in the first path. The last three have no file name after
  // the drive or directory: they end in a separator or in ".".
  for (const std::string& path :
       {std::string("C:\\A\0B.ANS", 10), std::string("A\x01.ANS"), std::string("A\x7F.ANS"),
        std::string("A\r\n"), std::string("/tmp/a\tb"), std::string(), std::string("C:\\"),
        std::string("C:\\QUOTE.DAT\\."), std::string("text/")}) {
    SCOPED_TRACE(testing::hex_window(path, 0));
    EXPECT_THROW(host_path(fs, path), Failure);
  }
}

}  // namespace
}  // namespace bbsquote
