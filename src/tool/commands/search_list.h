// The quotes shown with their numbers: all of them, or those that hold a text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace bbsquote::tool {

/// Writes each quote of the pool (as the generator sizes it: a partial last record counts as the
/// rounding says) to context.out on a line of its own behind its number, right-aligned to the
/// widest, converted for the user a batch at a time.
void run_list(Context& context);

/// Writes the quotes that hold `text` (in the locale's encoding), ignoring case, as run_list()
/// writes them; returns how many.
std::size_t run_search(Context& context, const std::string& text);

/// A code page 437 byte with its case folded: the ASCII letters and the accented ones that code
/// page 437 has in both cases (Ç ü é ä å æ ö ñ and their capitals) fold to the small letter.
char fold_case(char byte);

/// Declares list and search.
void setup_search_list(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
