// What check needs to see the board as the service does: the sandbox of its unit, and where
// the package's service may write.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "as_user.h"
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

/// `step` over `context` with its probe inside `sandbox`, where there is one; what the sandbox
/// advises for a write it refused, if it refused one.
std::optional<std::string> in_sandbox(Context& context, const std::optional<Sandbox>& sandbox,
                                      const std::function<void(Context&)>& step);

/// `question` answered by a process running as `user`, over the context as that user has it.
Answer answer_as_service_user(const std::string& user, const Context& context,
                              const std::function<Answer(Context&)>& question);

}  // namespace bbsquote::tool
