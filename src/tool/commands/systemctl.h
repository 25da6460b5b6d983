// What the host's service manager says about a unit, asked through systemctl.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bbsquote::tool {

/// What `systemctl show` answered.
struct UnitShown {
  std::optional<std::string> output;  ///< its "Name=value" lines, when it answered
  std::string why_not;                ///< otherwise what kept it from answering
};

/// `systemctl show` of `properties` of `unit`, systemctl taken from /usr/bin or /bin, never
/// from PATH; a host without systemd, or where it is not running, gives no answer.
UnitShown show_unit(const std::string& unit, const std::vector<std::string>& properties);

/// True when the host has systemctl where show_unit looks for it: a host that may run the
/// package's service.
bool has_systemctl();

/// The package's template unit for the service, where it is installed.
std::optional<std::string> installed_package_unit();

}  // namespace bbsquote::tool
