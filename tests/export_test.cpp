/*
 * Checks that run_export refuses a pool whose quotes would not survive the trip through a text
 * file, naming each problem before it fails, and that an acceptable pool comes out as UTF-8 in
 * both formats.
 */
#include "export.h"

#include <gtest/gtest.h>

#include "quote_pool.h"
#include "testing/board.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::failure_of;
using testing::MemoryBoard;
using testing::quote_records;

TEST(Export, RefusesWhatWouldNotComeBack) {
  MemoryBoard board;
  // The fifth record is 64 blanks, which read as an empty quote.
  board.files.files["Quote.dat"] =
      quote_records({"fine", " leading", "%", "bell\x07"}) + std::string(kQuoteRecordSize, ' ');
  EXPECT_EQ(failure_of([&] { run_export(board.context, TextFormat::lines, board.out); }),
            "quote 2: it starts or ends with white space; a text file cannot hold it as it is\n"
            "quote 3: it is \"%\", which separates fortune entries; a text file cannot hold it as "
            "it is\n"
            "quote 4: it holds a control byte\n"
            "quote 5: it is empty; a text file cannot hold it as it is\n"
            "nothing was exported: 4 problems; --raw exports the bytes as they are");
  board.files.files["Quote.dat"] = quote_records({"caf\x82", "\xDB"});
  // Still empty: the refused export wrote nothing, not even the good first quote.
  EXPECT_EQ(board.out.str(), "");
  run_export(board.context, TextFormat::lines, board.out);
  EXPECT_EQ(board.out.str(), "café\n█\n");
  board.out.str("");
  run_export(board.context, TextFormat::fortune, board.out);
  EXPECT_EQ(board.out.str(), "café\n%\n█\n%\n");
}

}  // namespace
}  // namespace bbsquote::tool
