// What the composer makes of a board's files for the quote a run chose, read off the bulletin
// the run wrote: the yardstick for end-to-end runs, whose choice depends on the time of day.
#pragma once

#include <string>

namespace bbsquote::testing {

/// The bulletin (with its closing CR LF) for the quote whose number `written` shows, composed
/// from the control record `control` and the quote file `pool`.
std::string expected_bulletin(const std::string& written, const std::string& control,
                              const std::string& pool);

}  // namespace bbsquote::testing
