// run: the generator's own run over the board, for a service, cron or a scheduled task: no
// screen, no wait, one line that says what it did and an exit status that says how it went.
#pragma once

#include "command.h"

namespace bbsquote::tool {

/// Declares run.
void setup_run(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
