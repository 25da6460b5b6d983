#include "replace.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace bbsquote {
namespace {

// Fixed seeds: the draws are the same on every run, and wide enough that a fault in how a name
// or a sweep is drawn shows in them.
constexpr std::size_t kDraws = 64'000;

std::vector<std::uint64_t> draws(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> drawn(kDraws);
  for (auto& r : drawn) r = random();
  return drawn;
}

TEST(Replace, TemporaryNamesAreOfTheirOwnFormAndSpreadOverEveryLetter) {
  std::set<std::string> names;
  std::vector<std::set<char>> letters(kTemporaryLetters);
  for (const std::uint64_t r : draws(1)) {
    const std::string name = temporary_name(r);
    ASSERT_EQ(name.size(), kTemporaryPrefix.size() + kTemporaryLetters) << name;
    ASSERT_TRUE(name.starts_with(kTemporaryPrefix)) << name;
    ASSERT_TRUE(is_temporary_name(name)) << name;
    names.insert(name);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
      letters[i].insert(name[kTemporaryPrefix.size() + i]);
    }
  }
  // Two replaces in one directory at once must not draw one name.
  EXPECT_EQ(names.size(), kDraws);
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
    EXPECT_EQ(letters[i].size(), 62u) << "letter " << i << " is drawn from too few";
  }
}

TEST(Replace, OnlyTheNamesTemporaryFilesHaveHadAreTaken) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {".bbsquote-Ab12Cd", true},
      {".bbsquote-000000", true},
      {".bbsquote-toolxy", true},
      {".bbsquote-tool-x1y2z3", true},  // the tool's older prefix
      {".bbsquote-1234-7.tmp", true},   // the Windows build's older process id and count
      {".bbsquote-Ab12C", false},
      {".bbsquote-Ab12Cde", false},
      {".bbsquote-Ab12C-", false},
      {".bbsquote-Ab12C.", false},
      {".bbsquote-Ab\xC3\xA9"
       "d",
       false},
      {"bbsquote-Ab12Cd", false},
      {".bbsquote-ab12cd.ans", false},
      {".BBSQUOTE-Ab12Cd", false},
      {".bbsquote-tool-x1y2z", false},
      {".bbsquote-tool-x1y2z3w", false},
      {".bbsquote-tool-x1y2z.", false},
      {".bbsquote-1234.tmp", false},
      {".bbsquote--7.tmp", false},
      {".bbsquote-1234-.tmp", false},
      {".bbsquote-12a4-7.tmp", false},
      {".bbsquote-.tmp", false},
      {".bbsquote-1234-7.TMP", false},
      {".bbsquote-", false},
      {"W.ANS", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_temporary_name(c.name), c.temporary) << c.name;
  }
}

TEST(Replace, AboutOneReplaceInTheOddsSweepsUnlessEveryOneMust) {
  const auto drawn = draws(2);
  std::size_t swept = 0;
  std::set<char> first_letters;  // of the temporary files of the replaces that sweep
  for (const std::uint64_t r : drawn) {
    ASSERT_TRUE(sweep_due(r, {.sweep_always = true}));
    if (sweep_due(r, {})) {
      ++swept;
      first_letters.insert(temporary_name(r)[kTemporaryPrefix.size()]);
    }
  }
  const std::size_t expected = kDraws / kSweepOdds;
  EXPECT_GT(swept, expected * 7 / 10);
  EXPECT_LT(swept, expected * 13 / 10);
  // The sweep is drawn from other bits than the name: a replace that sweeps may have any name.
  EXPECT_EQ(first_letters.size(), 62u);
}

}  // namespace
}  // namespace bbsquote
