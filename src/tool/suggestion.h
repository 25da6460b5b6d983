// The word a mistyped one was most likely meant to be.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbsquote::tool {

/// The edits (a letter inserted, removed, changed, or two neighbours swapped) that turn `a`
/// into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b);

/// Of `words`, the one nearest `typed`, when it is near enough to be what was meant: at most two
/// edits, and fewer than its own length. The first of equally near ones.
std::optional<std::string> nearest_word(std::string_view typed,
                                        const std::vector<std::string>& words);

}  // namespace bbsquote::tool
