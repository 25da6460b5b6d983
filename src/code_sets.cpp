/*
 * Picks a pair of fixed codes by one letter, folded to upper case first.
 */
#include "code_sets.h"

#include "byte_strings.h"

namespace bbsquote {

CodeSet select_codes(char bbs_type) {
  // The views point at string literals, so they outlive the call.
  constexpr CodeSet form_feed{"\x0C", "\x01"};
  constexpr CodeSet at_codes{"@CLS@", "@PAUSE@"};
  constexpr CodeSet percent_codes{"%CL", "%PA"};
  switch (ascii_upper(bbs_type)) {
    case 'A':
    case 'C':
      return form_feed;
    case 'B':
    case 'D':
      return at_codes;
    case 'E':
      return percent_codes;
    default:
      return {};
  }
}

}  // namespace bbsquote
