// The names of the board's files in the run's directory, each found in any letter case.
#pragma once

#include <string_view>

namespace bbsquote {

inline constexpr std::string_view kControlFileName = "Quote.ctl";
inline constexpr std::string_view kQuoteFileName = "Quote.dat";
inline constexpr std::string_view kErrorLogName = "error.dat";

}  // namespace bbsquote
