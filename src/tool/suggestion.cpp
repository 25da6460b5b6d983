/*
 * Suggests a known word for a mistyped one by counting the edits between them. nearest_word()
 * lowers the typed word and runs edit_distance() against each candidate, keeping the best.
 */
#include "suggestion.h"

#include <algorithm>

namespace bbsquote::tool {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one before the previous serves a swap of neighbours.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
      // A swap of neighbours counts as one edit, so "lsit" is 1 from "list", not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // The rows rotate: the one just filled becomes `previous`, and the oldest is left in `current`
    // to be overwritten.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

std::optional<std::string> nearest_word(std::string_view typed,
                                        const std::vector<std::string>& words) {
  std::string lower(typed);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  std::optional<std::string> best;
  // One more than the edits allowed; the strict comparison below also keeps the first of equals.
  std::size_t best_distance = 3;
  for (const auto& word : words) {
    const std::size_t d = edit_distance(lower, word);
    if (d < best_distance && d < word.size()) {
      best = word;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace bbsquote::tool
