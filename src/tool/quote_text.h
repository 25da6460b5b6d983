// Quotes written as text: one per line, or fortune-style entries between lines holding "%".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bbsquote::tool {

struct QuoteLine {
  std::string text;  ///< as written, in the file's own encoding
  std::size_t line;  ///< where it starts, from 1
};

/// The quotes in `text`. When some line holds only "%", entries are separated by such lines and
/// an entry's lines are joined by one blank, each stripped of surrounding white space; otherwise
/// each line is a quote, stripped of surrounding white space. Blank lines and empty entries are
/// skipped; CR LF line ends are accepted.
std::vector<QuoteLine> parse_quotes(std::string_view text);

}  // namespace bbsquote::tool
