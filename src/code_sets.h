// The clear-screen and pause codes that each BBS package family reads in a display file.
#pragma once

#include <string_view>

namespace bbsquote {

struct CodeSet {
  std::string_view clear;  ///< at the bulletin's start and end
  std::string_view pause;  ///< right after the closing prompt
};

/// The codes for BBS type letter `bbs_type` (A to E, either case); any other byte gives two
/// empty codes.
CodeSet select_codes(char bbs_type);

}  // namespace bbsquote
