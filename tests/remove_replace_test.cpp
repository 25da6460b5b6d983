/*
 * Checks the tool's remove and replace commands against a board in memory, by what they return and
 * by the bytes left in Quote.dat. Quotes are numbered from 1 by their place in the file, so a
 * removal renumbers those after it. Failures are compared by their full message, since that is
 * what the user gets.
 */
#include "remove_replace.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/board.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::failure_of;
using testing::MemoryBoard;
using testing::quote_records;

TEST(RemoveReplace, RemoveSaysWhatItRemoved) {
  MemoryBoard board;
  board.files.files["Quote.dat"] = quote_records({"a", "b", "c", "d"});
  // Numbers may come unsorted and repeated: 3, 1, 3 removes quotes 1 and 3 once each, both counted
  // in the file as it was before the call.
  const RemoveResult result = run_remove(board.context, {3, 1, 3});
  ASSERT_EQ(result.removed.size(), 2u);
  EXPECT_EQ(result.removed[0].number, 1);
  EXPECT_EQ(result.removed[0].cp437, "a");
  EXPECT_EQ(result.removed[1].number, 3);
  EXPECT_EQ(result.removed[1].cp437, "c");
  EXPECT_EQ(result.left, 2);
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"b", "d"}));
  EXPECT_EQ(failure_of([&] { run_remove(board.context, {3}); }),
            "no quote 3 in Quote.dat (it holds 2)");
}

TEST(RemoveReplace, ReplaceChecksAsAddDoes) {
  MemoryBoard board;
  board.files.files["Quote.dat"] = quote_records({"a", "b", "c"});
  EXPECT_EQ(run_replace(board.context, 2, "café"), "b");
  // The text is stored in CP437, where the é is the single byte 0x82.
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"a", "caf\x82", "c"}));
  const std::pair<std::function<void()>, std::string> refused[] = {
      {[&] { run_replace(board.context, 4, "x"); }, "no quote 4 in Quote.dat (it holds 3)"},
      {[&] { run_replace(board.context, 0, "x"); }, "no quote 0 in Quote.dat (it holds 3)"},
      {[&] { run_replace(board.context, 1, std::string(65, 'x')); },
       "TEXT: quote is 65 bytes long; the limit is 64"},
      {[&] { run_replace(board.context, 1, "  "); }, "TEXT: no quote, only blanks"},
      {[&] { run_replace(board.context, 1, "bell\a"); }, "TEXT, column 5: control byte \\x07"},
  };
  for (const auto& [call, message] : refused) {
    SCOPED_TRACE(message);
    EXPECT_EQ(failure_of(call), message);
  }
  // The refused calls must have left the file as the one good replace made it.
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"a", "caf\x82", "c"}));
}

}  // namespace
}  // namespace bbsquote::tool
