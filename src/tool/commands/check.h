// A dry run of the generator against the board: what it would do, and the real cause where it
// would fail.
#pragma once

#include <optional>
#include <string>

#include "command.h"
#include "unit_sandbox.h"

namespace bbsquote::tool {

struct CheckResult {
  std::string report;  ///< one line per finding: "ok    …", "note  …", "warn  …", "FAIL  …"
  bool would_write = false;  ///< the generator would write a bulletin
};

/// Checks the board in the current directory; `context.as_root` adds the warnings that only a
/// run as root deserves.
CheckResult run_check(Context& context);

/// run_check over the board with the probe inside `sandbox` (where there is one): a write the
/// sandbox refuses fails the check, and its FAIL line says what to add to the unit.
CheckResult check_in_sandbox(Context& context, const std::optional<Sandbox>& sandbox);

/// Declares check.
void setup_check(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
