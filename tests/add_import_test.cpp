/*
 * Runs run_add, and once run_remove, on a board held in memory and compares the resulting
 * Quote.dat, the recorded lock and replace events and the exact failure texts. Plain strings go
 * through quotes to become the Gathered value run_add takes. Steps within a test share one board,
 * so each builds on the pool the step before it left, unless it sets the file anew.
 */
#include "add_import.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "quote_pool.h"
#include "remove_replace.h"
#include "testing/board.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::failure_of;

using testing::MemoryBoard;
using testing::quote_records;

Gathered quotes(const std::vector<std::string>& texts) {
  Gathered g;
  gather_from_arguments(texts, Cp437Codec(false), g);
  return g;
}

TEST(AddImport, AddAppendsInOneRewriteAndKeepsToTheLimits) {
  MemoryBoard board;
  EXPECT_EQ(run_add(board.context, quotes({"a", "b"}), {}).added, 2u);
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"a", "b"}));
  // Two quotes, yet one lock and one replacement: a rewrite for each quote would list more events.
  EXPECT_EQ(board.files.events, (std::vector<std::string>{"lock .", "replace Quote.dat"}));

  const std::string long_one(65, 'x');
  // The good quote "c" must not be written either. The run after this one proves it: the pool then
  // holds a single "c".
  EXPECT_EQ(failure_of([&] {
              run_add(board.context, quotes({"c", long_one}), {});
            }),
            "argument 2: quote is 65 bytes long; the limit is 64\n"
            "nothing was written: 1 problem; --skip-long leaves out long quotes");
  const AddResult skipped = run_add(board.context, quotes({"c", long_one}), {true, false});
  EXPECT_EQ(skipped.added, 1u);
  EXPECT_EQ(skipped.skipped,
            std::vector<std::string>{"argument 2: quote is 65 bytes long; the limit is 64"});
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"a", "b", "c"}));

  // One record below the limit, so two more make 32766 + 2 = 32768, one too many.
  board.files.files["Quote.dat"] = std::string((kMaxPoolSize - 1) * kQuoteRecordSize, ' ');
  EXPECT_EQ(failure_of([&] {
              run_add(board.context, quotes({"d", "e"}), {});
            }),
            "Quote.dat would hold 32768 quotes; the limit is 32767 (nothing was written)");
  // 100 is 64 + 36: the pool ends in a partial record, and an add must refuse it.
  board.files.files["Quote.dat"] = std::string(100, ' ');
  EXPECT_EQ(failure_of([&] { run_add(board.context, quotes({"d"}), {}); }),
            "Quote.dat: 100 bytes is not a whole number of 64-byte records (see bbsquote-tool "
            "check)");
}

TEST(AddImport, WritesWhereLocksStayOnThisMachineSaySoOnce) {
  MemoryBoard board;
  std::vector<std::string> notices;
  tool::BoardWriter writer(board.files, board.probe,
                           {.notice = [&](const std::string& line) { notices.push_back(line); }});
  Context context{board.files, writer, board.probe, board.clock, board.codec,
                  board.out,   [] {},  nullptr,     false,       {}};
  EXPECT_EQ(run_add(context, quotes({"a"}), {}).added, 1u);
  EXPECT_TRUE(notices.empty());
  // The byte 0x1B must reach the notice as the visible text \x1B and not as a terminal control
  // code. The add and the remove below share one writer, and the warning comes once for both.
  board.probe.local_locks = "NFS mounted with local_lock=all (from h:/\x1B]0;x)";
  EXPECT_EQ(run_add(context, quotes({"b"}), {}).added, 1u);
  run_remove(context, {1});
  EXPECT_EQ(notices, std::vector<std::string>{
                         "warning: . is on NFS mounted with local_lock=all (from h:/\\x1B]0;x): "
                         "its locks may hold on this machine alone, so a command run on another "
                         "machine at the same time is not kept out; run bbsquote-tool on one "
                         "machine"});
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"b"}));
}

TEST(AddImport, UniqueLeavesOutWhatIsThereAndRepeats) {
  MemoryBoard board;
  board.files.files["Quote.dat"] = quote_records({"a", "b"});
  AddRequest unique;
  unique.unique = true;
  // "b" and "a" are in the pool and the second "c" repeats the first, which makes three left out.
  // "B" counts as new because case matters.
  const AddResult result = run_add(board.context, quotes({"b", "c", "a", "c", "d", "B"}), unique);
  EXPECT_EQ(result.added, 3u);
  EXPECT_EQ(result.left_out, 3u);
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"a", "b", "c", "d", "B"}));
  // Only what it would add counts against the pool's limit.
  std::string full;
  for (int i = 0; i < kMaxPoolSize; ++i) full += encode_quote_record("x");
  board.files.files["Quote.dat"] = full;
  EXPECT_EQ(run_add(board.context, quotes({"x"}), unique).added, 0u);
}

}  // namespace
}  // namespace bbsquote::tool
