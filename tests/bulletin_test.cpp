/*
 * Composes bulletins from short field values and compares their bytes with a golden file, the
 * fixed row texts and the expected ends of single rows. The composer joins its rows with CR LF and
 * leaves the last one open, so split_rows can take a bulletin apart by row. The closing CR LF
 * comes from write_bulletin, which the last two tests run against an in-memory file system that
 * records replacements and refuses opens or writes on request.
 */
#include "bulletin.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::MemoryFileSystem;
using testing::same_bytes;

// 34 bytes of text and 30 blanks make 64, the full width of a quote, so the golden comparison also
// covers the trimming of the padding.
const std::string kQuote = std::string("you measure your patience in baud.") + std::string(30, ' ');

// Gives one row more than there are separators: "a\r\nb" yields "a" and "b", and an empty string
// yields one empty row. A lone CR or LF inside a field splits nothing.
std::vector<std::string> split_rows(const std::string& bulletin) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = bulletin.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    rows.push_back(bulletin.substr(start, end - start));
  }
  rows.push_back(bulletin.substr(start));
  return rows;
}

TEST(Bulletin, MatchesTheGoldenFileByteForByte) {
  const std::string golden = testing::read_file(BBSQUOTE_TEST_DATA "/bulletin_golden.ans");
  ASSERT_FALSE(golden.empty());
  EXPECT_TRUE(
      same_bytes(golden, compose_bulletin(1234, kQuote, "Rosa Quillfeather",
                                          "The Dusty Modem          ", "@CLS@", "@PAUSE@")));
}

TEST(Bulletin, FixedRowsHaveTheirWidths) {
  const std::size_t widths[kBulletinRows] = {49, 70, 44, 68, 25, 40, 59, 42, 70, 39, 13,
                                             41, 49, 39, 49, 33, 31, 42, 32, 41, 54, 43};
  for (std::size_t row = 0; row < kBulletinRows; ++row) {
    SCOPED_TRACE(row + 1);
    EXPECT_EQ(kBulletinRowTexts[row].size(), widths[row]);
    EXPECT_EQ(kBulletinRowTexts[row].find('\n'), std::string_view::npos);
  }
}

TEST(Bulletin, EmptyFieldsLeaveOnlyTheFixedText) {
  const std::string b = compose_bulletin(7, "", "", "", "", "");
  const auto rows = split_rows(b);
  ASSERT_EQ(rows.size(), kBulletinRows);
  std::size_t total = 0;
  for (std::size_t row = 0; row < kBulletinRows; ++row) total += kBulletinRowTexts[row].size();
  // With the widths above, 973 fixed bytes, 1 digit, 9 blanks and 21 separators of 2 bytes make
  // 1025. The last of the 22 rows has no line end.
  EXPECT_EQ(b.size(), total + 1 /* "7" */ + 9 /* row 3's blanks */ + 21 * 2);
  EXPECT_EQ(rows[0], std::string(kBulletinRowTexts[0]) + "7");
  EXPECT_EQ(rows[2], std::string(kBulletinRowTexts[2]) + "         ");
  EXPECT_EQ(b.front(), '\x1B');  // no codes: the first escape starts the file
  EXPECT_TRUE(b.ends_with("Continue..."));
}

TEST(Bulletin, VariablePiecesAndTheirTrimming) {
  // Trimming works from the end and stops at the first byte that is not a blank: the two blanks
  // go, the three NULs before them stay.
  const std::string nul_quote = std::string("ends in NUL") + std::string(3, '\0') + "  ";
  const auto rows = split_rows(compose_bulletin(12, nul_quote, "Jo ", " Place  ", "", ""));
  EXPECT_TRUE(rows[0].ends_with("Quote Number: 12"));
  EXPECT_TRUE(rows[2].ends_with("\xDF         Jo"));  // no blank after the name
  EXPECT_TRUE(rows[3].ends_with(" Of  Place"));       // leading blank stays
  EXPECT_TRUE(rows[9].ends_with(std::string("\x1B[0;32m ends in NUL") + std::string(3, '\0')));
  const auto full = std::string(64, 'Q');
  EXPECT_TRUE(split_rows(compose_bulletin(32767, full, "", "", "", ""))[9].ends_with(full));
  EXPECT_TRUE(split_rows(compose_bulletin(32767, full, "", "", "", ""))[0].ends_with(": 32767"));
}

TEST(Bulletin, FieldBytesAreNotFiltered) {
  // The length 11 is passed because the text holds a NUL, where the plain constructor would stop
  // after 8 bytes.
  const std::string odd("a\x1B[2Jb\rc\0d\x1A", 11);
  const std::string b = compose_bulletin(1, odd, odd, odd, "", "");
  std::size_t count = 0;
  for (std::size_t at = b.find(odd); at != std::string::npos; at = b.find(odd, at + 1)) ++count;
  EXPECT_EQ(count, 3u);
}

TEST(Bulletin, CodesFrameTheBulletin) {
  const std::string b = compose_bulletin(1, "q", "n", "l", "@CLS@", "@PAUSE@");
  EXPECT_TRUE(b.starts_with("@CLS@\x1B[?7h"));
  EXPECT_TRUE(b.ends_with("Hit <Enter> To Continue...@PAUSE@@CLS@"));
  const std::string f = compose_bulletin(1, "q", "n", "l", "\x0C", "\x01");
  EXPECT_TRUE(f.starts_with("\x0C\x1B"));
  EXPECT_TRUE(f.ends_with("Continue...\x01\x0C"));
}

TEST(Bulletin, WriteCreatesThenReplacesWithOneCrLf) {
  MemoryFileSystem fs;
  fs.files["WELCOME4.ANS"] = std::string(5000, 'o');  // older and longer
  write_bulletin(fs, "WELCOME4.ANS", "new");
  EXPECT_EQ(fs.files["WELCOME4.ANS"], "new\r\n");
  EXPECT_EQ(fs.events, (std::vector<std::string>{"replace WELCOME4.ANS"}));
  EXPECT_TRUE(fs.replace_options.at(0).only_writable_file);
  EXPECT_EQ(fs.open_now, 0);
}

TEST(Bulletin, WriteFailuresKeepTheOldFile) {
  MemoryFileSystem fs;
  fs.files["W.ANS"] = "old";
  fs.refuse_open["W.ANS"] = "Read-only file system";
  EXPECT_THROW(write_bulletin(fs, "W.ANS", "new"), Failure);
  EXPECT_EQ(fs.files["W.ANS"], "old");  // a bulletin that may not be written is kept
  // Lifting the refusal to open lets the next call reach the write, so the two failures are tested
  // apart.
  fs.refuse_open.clear();
  fs.refuse_write.insert("W.ANS");
  EXPECT_THROW(write_bulletin(fs, "W.ANS", "new"), Failure);
  EXPECT_EQ(fs.files["W.ANS"], "old");
  EXPECT_THROW(write_bulletin(fs, "missing/W.ANS", "new"), Failure);
  EXPECT_FALSE(fs.files.contains("missing/W.ANS"));
}

}  // namespace
}  // namespace bbsquote
