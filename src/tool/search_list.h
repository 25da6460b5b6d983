// The quotes shown with their numbers: all of them, or those that hold a text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace bbsquote::tool {

/// Each quote of `pool` (whole records and a partial last one, as the generator sizes the pool)
/// on a line of its own behind its number, right-aligned to the widest, converted for the user.
std::string run_list(Context& context);

/// The quotes that hold `text` (in the locale's encoding), ignoring case, as run_list() shows
/// them; empty when none does.
std::string run_search(Context& context, const std::string& text);

/// A code page 437 byte with its case folded: the ASCII letters and the accented ones that code
/// page 437 has in both cases (Ç ü é ä å æ ö ñ and their capitals) fold to the small letter.
char fold_case(char byte);

/// Declares list and search.
void setup_search_list(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
