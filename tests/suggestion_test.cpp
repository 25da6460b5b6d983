/*
 * Checks the distance between two words and, built on the same idea of nearness, the choice of a
 * command to suggest for a mistyped one.
 */
#include "suggestion.h"

#include <gtest/gtest.h>

namespace bbsquote::tool {
namespace {

// Swapping two neighbouring letters counts as one edit, so "lsit" is 1 from "list". Letters that
// were swapped are not edited again: "ca" to "abc" is 3, not the 2 of a swap and an insertion
// between the pair. The distance must be the same in both directions.
TEST(Suggestion, EditDistance) {
  const std::tuple<const char*, const char*, std::size_t> cases[] = {
      {"", "", 0},           {"list", "list", 0},     {"lst", "list", 1},
      {"lsit", "list", 1},   {"listt", "list", 1},    {"lust", "list", 1},
      {"", "add", 3},        {"remvoe", "remove", 1}, {"exprot", "export", 1},
      {"chcek", "check", 1}, {"abc", "xyz", 3},       {"ca", "abc", 3},
  };
  for (const auto& [a, b, d] : cases) {
    SCOPED_TRACE(std::string(a) + " " + b);
    EXPECT_EQ(edit_distance(a, b), d);
    EXPECT_EQ(edit_distance(b, a), d);
  }
}

// Case does not count, and a word with nothing near it gets no suggestion: "ad" is one letter from
// "add", but "x" shares no letter with it.
TEST(Suggestion, NearestWordOnlyWhenNear) {
  const std::vector<std::string> words = {"init", "show",   "add",   "import",  "remove",
                                          "list", "search", "check", "preview", "export"};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"lst", "list"},
      {"LIST", "list"},
      {"imprt", "import"},
      {"exprot", "export"},
      {"serach", "search"},
      {"chek", "check"},
      {"frobnicate", std::nullopt},
      {"ad", "add"},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"sho", "show"},
  };
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(nearest_word(typed, words), expected);
  }
}

}  // namespace
}  // namespace bbsquote::tool
