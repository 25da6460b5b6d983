// The bulletin a board's files should give for the quote a run chose, read off the bulletin the
// run wrote: the yardstick for end-to-end runs, whose choice depends on the time of day. It is
// made from the golden bulletin's rows, independently of the code under test.
#pragma once

#include <string>

namespace bbsquote::testing {

/// The bulletin (with its closing CR LF) for the quote whose number `written` shows, from the
/// control record `control` and the quote file `pool`; a text in parentheses that no bulletin
/// equals where `written` shows no number, or one outside the pool.
std::string expected_bulletin(const std::string& written, const std::string& control,
                              const std::string& pool);

}  // namespace bbsquote::testing
