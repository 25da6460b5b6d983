/*
 * Fills an in-memory pool with encoded records, lists or searches it, and compares the exact text
 * that reaches the board's output stream. That stream gathers the output of each run, so it is
 * emptied with str("") before the next one whose whole text is compared. Quotes are stored as code
 * page 437 bytes and expected as UTF-8, except where a raw codec passes the bytes through.
 */
#include "search_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "add_import.h"
#include "quote_import.h"
#include "quote_pool.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::MemoryBoard;

TEST(SearchList, ListReadsThePoolOnceAndNumbersItAligned) {
  MemoryBoard board;
  std::string pool;
  for (int i = 1; i <= 10; ++i) pool += encode_quote_record("q" + std::to_string(i));
  // The 4 extra bytes are less than half of a 64-byte record, so the last number stays 10 and the
  // numbers are padded to two columns.
  board.files.files["Quote.dat"] = pool + "tail";  // a partial last record that rounds down
  run_list(board.context);
  const std::string listed = board.out.str();
  EXPECT_TRUE(listed.starts_with(" 1  q1\n 2  q2\n"));
  EXPECT_TRUE(listed.ends_with("10  q10\n"));
  EXPECT_EQ(std::count(board.files.events.begin(), board.files.events.end(), "open Quote.dat"), 1);

  // A line feed inside a quote is shown as an escape, which keeps one quote to one line. With a
  // single record the number needs no padding.
  board.files.files["Quote.dat"] = encode_quote_record("two\nlines \x01");
  board.out.str("");
  run_list(board.context);
  EXPECT_EQ(board.out.str(), "1  two\\x0Alines \\x01\n");

  // More than a batch of lines, each on its line in order.
  pool.clear();
  for (int i = 1; i <= 3000; ++i) pool += encode_quote_record("\x82" + std::to_string(i));
  board.files.files["Quote.dat"] = pool;
  board.out.str("");
  run_list(board.context);
  const std::string many = board.out.str();
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 3000);
  // Looks at two neighbours far into the list, so a line lost, repeated or swapped between them
  // shows.
  EXPECT_NE(many.find("\n1024  é1024\n1025  é1025\n"), std::string::npos);
  EXPECT_TRUE(many.ends_with("\n3000  é3000\n"));
}

// Accented letters fold too: "CAFÉ ç" must match both 0x82 with 0x80 and 0x90 with 0x87. The
// printed numbers are positions in the pool, here 2 and 3, not a count of the matches.
TEST(SearchList, SearchIgnoresCaseInCodePage437) {
  MemoryBoard board;
  board.files.files["Quote.dat"] = encode_quote_record("The Dusty Modem") +
                                   encode_quote_record("caf\x82 \x80") +  // café Ç
                                   encode_quote_record("CAF\x90 \x87") +  // CAFÉ ç
                                   encode_quote_record("nothing here");
  const std::pair<const char*, const char*> cases[] = {
      {"dusty", "1  The Dusty Modem\n"},
      {"CAFÉ ç", "2  café Ç\n3  CAFÉ ç\n"},
      {"modem", "1  The Dusty Modem\n"},
      {"absent", ""},
  };
  for (const auto& [text, found] : cases) {
    SCOPED_TRACE(text);
    board.out.str("");
    // The expected count is the number of line feeds in the expected text: two for "CAFÉ ç", none
    // for "absent".
    EXPECT_EQ(run_search(board.context, text),
              static_cast<std::size_t>(std::count(found, found + std::strlen(found), '\n')));
    EXPECT_EQ(board.out.str(), found);
  }
  // Folding a folded byte must change nothing. The counter is an int because a char could not
  // reach 256 and end the loop.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(fold_case(fold_case(c)), fold_case(c)) << b;
  }
}

TEST(SearchList, RawPassesBytes) {
  MemoryBoard board;
  const Cp437Codec raw_codec(true);
  // Shares the files and the output stream with the board but not its codec, so what is added here
  // can be listed again through board.context.
  Context raw{board.files, board.writer, board.probe, board.clock, raw_codec,
              board.out,   [] {},        nullptr,     false,       {}};
  Gathered gathered;
  gather_from_arguments({"\xDB\xDC raw"}, raw_codec, gathered);
  EXPECT_EQ(run_add(raw, std::move(gathered), {}).added, 1u);
  run_list(raw);
  EXPECT_EQ(board.out.str(), "1  \xDB\xDC raw\n");
  board.out.str("");
  // Listing the same record through the board's own codec shows that the raw add stored 0xDB and
  // 0xDC unchanged.
  run_list(board.context);
  EXPECT_EQ(board.out.str(), "1  █▄ raw\n");
}

}  // namespace
}  // namespace bbsquote::tool
