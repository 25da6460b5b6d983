// check as the service runs: as its user, and inside its unit's file-system sandbox.
#pragma once

#include <optional>
#include <string>

#include "check.h"
#include "command.h"
#include "unit_sandbox.h"

namespace bbsquote::tool {

struct ServiceOptions {
  std::string user;  ///< check as this user; empty: as the caller
  std::string unit;  ///< the service's unit; empty: the package's, where it is installed
};

/// The sandbox the service's unit puts the board in the current directory in, with the lines
/// for check's report that say what was found, or why it was not (systemctl could not answer,
/// the unit is not loaded); nothing when no unit is named or installed.
struct FoundSandbox {
  std::optional<Sandbox> sandbox;
  std::string report;
};
FoundSandbox find_sandbox(FileProbe& probe, const std::string& unit);

/// `check` over the board in the current directory in `sandbox` (where there is one): a write
/// the sandbox refuses fails the check, and its FAIL line says what to add to the unit.
CheckResult check_in_sandbox(Context& context, const std::optional<Sandbox>& sandbox,
                             CheckResult (*check)(Context&));

/// The check of the board as its service runs it, for check --user and --unit.
CheckResult check_as_service(Context& context, const ServiceOptions& options,
                             CheckResult (*check)(Context&));

}  // namespace bbsquote::tool
