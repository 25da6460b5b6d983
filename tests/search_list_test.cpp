#include "search_list.h"

#include <gtest/gtest.h>

#include "quote_pool.h"
#include "tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::MemoryBoard;

TEST(SearchList, ListReadsThePoolOnceAndNumbersItAligned) {
  MemoryBoard board;
  std::string pool;
  for (int i = 1; i <= 10; ++i) pool += encode_quote_record("q" + std::to_string(i));
  board.files.files["Quote.dat"] = pool + "tail";  // a partial last record that rounds down
  const std::string listed = run_list(board.context);
  EXPECT_TRUE(listed.starts_with(" 1  q1\n 2  q2\n"));
  EXPECT_TRUE(listed.ends_with("10  q10\n"));
  EXPECT_EQ(std::count(board.files.events.begin(), board.files.events.end(), "open Quote.dat"), 1);

  board.files.files["Quote.dat"] = encode_quote_record("two\nlines \x01");
  EXPECT_EQ(run_list(board.context), "1  two\\x0Alines \\x01\n");
}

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
    EXPECT_EQ(run_search(board.context, text), found);
  }
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(fold_case(fold_case(c)), fold_case(c)) << b;
  }
}

}  // namespace
}  // namespace bbsquote::tool
