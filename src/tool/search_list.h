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

/// Declares list.
void setup_search_list(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
