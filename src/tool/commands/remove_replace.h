// Quotes taken out of Quote.dat by number (remove), or put in another's place (replace).
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace bbsquote::tool {

struct RemovedQuote {
  int number;         ///< as it was before the removal
  std::string cp437;  ///< its text, without the fill
};

struct RemoveResult {
  std::vector<RemovedQuote> removed;  ///< in order of number
  int left = 0;                       ///< the quotes the pool still holds
  int moved_up = 0;                   ///< the quotes after the first removed one, now renumbered
};

/// Removes the records with these numbers (from 1); later records move up.
RemoveResult run_remove(Context& context, const std::vector<int>& numbers);

/// Replaces quote `number` with `text` (in the locale's encoding), checked as add checks a quote;
/// returns the old quote.
std::string run_replace(Context& context, int number, const std::string& text);

/// Declares remove and replace.
void setup_remove_replace(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
