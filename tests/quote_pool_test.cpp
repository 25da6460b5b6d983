/*
 * Checks how a quote file's length becomes a count of 64-byte records, how a seed picks one of
 * them, and how that record is read. pool_size_for_length gives the count, choose_quote_number
 * maps a seed into 1 to that count, and choose_and_read_quote joins both steps to the read, from a
 * path or an open file. The files live in a MemoryFileSystem, whose open_now shows whether a read
 * closed what it opened.
 */
#include "quote_pool.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::MemoryFileSystem;

// The count is length / 64 rounded to the nearest whole number, an exact half going to the even
// neighbour: 96 bytes are 1.5 records and give 2, 160 are 2.5 and also give 2, 224 are 3.5 and
// give 4.
TEST(QuotePool, SizeRoundsHalfToEven) {
  const std::pair<std::uint64_t, int> cases[] = {
      {0, 0},
      {20, 0},
      {32, 0},
      {33, 1},
      {64, 1},
      {95, 1},
      {96, 2},
      {100, 2},
      {160, 2},
      {224, 4},
      {64 * 1000, 1000},
      {2'097'088, 32767},  // 32,767 whole records
      {2'097'119, 32767},  // 32,767.48...
  };
  for (const auto& [length, expected] : cases) {
    SCOPED_TRACE(length);
    EXPECT_EQ(pool_size_for_length(length), expected);
  }
}

TEST(QuotePool, SizeOverflowsFrom2097120Bytes) {
  // 2,097,120 bytes are 32,767.5 records, which would round to 32,768, one above the largest pool.
  // The last length, all bits set, would wrap to a tiny count if half a record were added before
  // dividing.
  const std::uint64_t lengths[] = {kLongestQuoteFile + 1, 2'097'184ULL, 1ULL << 40, ~0ULL};
  for (const std::uint64_t length : lengths) {
    SCOPED_TRACE(length);
    EXPECT_THROW(pool_size_for_length(length), Failure);
  }
}

TEST(QuotePool, SizeOfAFile) {
  MemoryFileSystem fs;
  fs.files["Quote.dat"] = std::string(224, 'q');
  EXPECT_EQ(choose_and_read_quote(fs, "Quote.dat", 0).pool_size, 4);
  EXPECT_EQ(fs.open_now, 0);
}

TEST(QuotePool, ChoiceCoversThePoolAndNothingElse) {
  for (const int pool : {1, 2, 3, 7, 15}) {
    SCOPED_TRACE(pool);
    std::set<int> seen;
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
      const int n = choose_quote_number(pool, seed * 7919);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, pool);
      seen.insert(n);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(pool));
  }
}

TEST(QuotePool, ChoiceIsRoughlyUniform) {
  constexpr int kPool = 10;
  constexpr int kDraws = 100'000;
  int counts[kPool] = {};
  // Record n is counted at index n - 1, so a choice outside 1 to 10 would write outside the array.
  for (std::uint32_t seed = 0; seed < kDraws; ++seed)
    ++counts[choose_quote_number(kPool, seed) - 1];
  for (const int count : counts) {
    EXPECT_NEAR(count, kDraws / kPool, 500);  // > 5 standard deviations
  }
}

// Pinned: a changed generator or product would quietly change every board's choices.
TEST(QuotePool, ChoicesOfKnownSeeds) {
  struct Case {
    int pool;
    std::uint32_t seed;
    int number;
  };
  // 8,639,999 is the last hundredth of a second in a day, so the largest pool is pinned at both
  // ends of it.
  const Case cases[] = {
      {1, 0, 1},          {2, 0, 1},        {5, 4'000'000, 3},        {300, 123'456, 54},
      {1234, 1061, 1234}, {32767, 0, 5236}, {32767, 8'639'999, 29369}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pool) + " " + std::to_string(c.seed));
    EXPECT_EQ(choose_quote_number(c.pool, c.seed), c.number);
  }
}

TEST(QuotePool, ChoiceDependsOnlyOnTheSeed) {
  EXPECT_EQ(choose_quote_number(32767, 4'321'000), choose_quote_number(32767, 4'321'000));
  EXPECT_EQ(choose_quote_number(0, 12), 1);  // an empty pool still gives record 1
  std::set<int> numbers;
  for (std::uint32_t seed = 0; seed < 50; ++seed) numbers.insert(choose_quote_number(32767, seed));
  EXPECT_GT(numbers.size(), 45u);  // neighbouring hundredths give different quotes
}

TEST(QuotePool, ChoiceReachesTheLastRecordOfTheLargestPool) {
  int highest = 0;
  // 200,000 seeds over 32,767 records make about six draws a record, enough to expect one of the
  // top six.
  for (std::uint32_t seed = 0; seed < 200'000; ++seed) {
    highest = std::max(highest, choose_quote_number(kMaxPoolSize, seed));
  }
  EXPECT_LE(highest, kMaxPoolSize);
  EXPECT_GE(highest, kMaxPoolSize - 5);
}

// A pool sized at its test and cut before its record is read (the tool emptying it, say) gives
// no quote of NULs: it is sized again, and an emptied one is the failure it always was.
TEST(QuotePool, AFileCutSinceItWasSizedIsSizedAgain) {
  MemoryFileSystem fs;
  std::string hundred;
  // The repeating letters show a read from a wrong offset: record 1 starts with A, record 2, at
  // byte 64, with M.
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  struct Case {
    std::string bytes;    // in the file when it is read
    std::uint64_t sized;  // as its test saw it
    int number;
    std::optional<std::string> quote;  // nothing: a Failure
  };
  // 100 bytes are 1.56 records and count as 2, so record 2 has 36 bytes of text and 28 NULs.
  const Case cases[] = {
      {hundred, 100, 2, hundred.substr(64) + std::string(28, '\0')},  // short, as it was sized
      {hundred, 128, 2, hundred.substr(64) + std::string(28, '\0')},  // cut by 28, sized again
      {"", 64, 1, std::nullopt},                                      // emptied
      {hundred, 64, 1, hundred.substr(0, 64)},                        // grown: the record is there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes sized as " + std::to_string(c.sized));
    fs.files["Quote.dat"] = c.bytes;
    auto file = fs.open("Quote.dat", OpenMode::read);
    if (!c.quote) {
      EXPECT_THROW(choose_and_read_quote(*file, c.sized, "Quote.dat", 0, c.number), Failure);
    } else {
      EXPECT_EQ(choose_and_read_quote(*file, c.sized, "Quote.dat", 0, c.number).quote.text,
                *c.quote);
    }
  }
}

TEST(QuotePool, ReadFillsWhatTheFileLacksWithNul) {
  MemoryFileSystem fs;
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  const auto record = [&](int n) {
    return choose_and_read_quote(fs, "Quote.dat", 0, n).quote.text;
  };
  fs.files["Quote.dat"] = hundred;
  EXPECT_EQ(record(1), hundred.substr(0, 64));
  EXPECT_EQ(record(2), hundred.substr(64) + std::string(28, '\0'));
  // An explicit number is not held to the pool: record 5 would start at byte 256, past the end,
  // and reads as NULs.
  EXPECT_EQ(record(5), std::string(64, '\0'));

  fs.files["Quote.dat"] = std::string(20, 'x');
  EXPECT_EQ(record(1), std::string(20, 'x') + std::string(44, '\0'));
  EXPECT_EQ(fs.open_now, 0);
}

TEST(QuotePool, EncodeBlankFillsAndRefusesLongText) {
  EXPECT_EQ(encode_quote_record("hi"), "hi" + std::string(62, ' '));
  EXPECT_EQ(encode_quote_record(std::string(64, 'x')), std::string(64, 'x'));
  EXPECT_THROW(encode_quote_record(std::string(65, 'x')), Failure);
}

}  // namespace
}  // namespace bbsquote
